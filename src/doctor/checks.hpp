// The checks of `doctor`, built in full from facts gathered beforehand, so
// that they can be tested without the machine they describe. A check whose
// `ok` is false is a note; the report is ready when there is none. Keys are
// described by where they came from, never by their value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/credentials.hpp"
#include "lib/dirs.hpp"
#include "sources/registry.hpp"

namespace vlk {

struct Check {
  std::string label;
  std::string detail;
  bool ok = true;
};

struct DirState {
  std::filesystem::path path;
  bool exists = false;
};

// What the checks are made from.
struct DoctorFacts {
  DirState config;
  DirState cache;
  DirState state;
  bool stdout_color = false;
  bool plain = false;
  const Credentials* credentials = nullptr;
  std::span<const SourceSpec> registry;
  std::uint64_t cache_files = 0;
  std::uint64_t cache_bytes = 0;
  std::uint64_t cache_budget_bytes = 0;
};

// "exists" when the path's metadata can be read (links followed), else
// "not yet created". Creates nothing.
DirState dir_state(const std::filesystem::path& path);

// "$HF_TOKEN" for a variable, the path for a file.
std::string credential_source_text(const CredentialSource& source);

std::vector<Check> doctor_checks(const DoctorFacts& facts);

bool all_ok(std::span<const Check> checks);

// The "velkaris-doctor/1" document.
nlohmann::json doctor_document(std::span<const Check> checks);

}  // namespace vlk
