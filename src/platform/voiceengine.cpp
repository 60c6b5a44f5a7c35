// The voice engine over espeak-ng.
