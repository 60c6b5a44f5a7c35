// The sound device layer over OpenAL Soft.
