// Windows-style profile (ini) files: case-insensitive section and key names,
// a write replaces one value in place and keeps every other byte of the file,
// and every write replaces the file atomically.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// Longest text a read returns, as a Windows profile read into a 2048-byte buffer.
inline constexpr std::size_t profilemaxtext = 2047;

// The raw value of section/key in the bytes of a profile file, or nothing when
// the section or key is absent. Pure: any byte sequence is accepted.
std::optional<std::string> profilelookup(std::string_view file, std::string_view section,
                                         std::string_view key);

// The file's bytes with section/key set to value: the first such key is
// replaced in place, else the key is added at the end of its section, else the
// section is appended. Pure.
std::string profilereplace(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view value);

// A profile integer: decimal with an optional sign, or "0x"/"0X" and hex
// digits when longer than two characters; anything else gives def.
int profileinteger(std::string_view text, int def);

std::string readprofilestring(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view def);
int readprofileinteger(const std::string& path, std::string_view section, std::string_view key,
                       int def);
bool readprofilebool(const std::string& path, std::string_view section, std::string_view key,
                     bool def);

// Writes throw std::runtime_error("Unable to write to <path>") on failure and
// leave the old file as it was.
void writeprofilestring(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);
void writeprofileinteger(const std::string& path, std::string_view section, std::string_view key,
                         int value);
void writeprofilebool(const std::string& path, std::string_view section, std::string_view key,
                      bool value);

// Replaces path with bytes atomically (temporary file in the same folder,
// flushed, renamed over). Throws std::runtime_error(message) on failure.
void replacefileatomically(const std::string& path, std::string_view bytes,
                           const std::string& message);
