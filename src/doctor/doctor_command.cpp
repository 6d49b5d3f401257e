/*
 * Gathers every fact the doctor needs from this machine (the app directories, credentials, cache
 * count and stdout colour) and passes them to doctor_checks. It then prints either the JSON
 * document or the text report on stdout.
 */
#include "doctor/doctor_command.hpp"

#include "cache/eviction.hpp"
#include "cache/listing.hpp"
#include "doctor/checks.hpp"
#include "doctor/report.hpp"
#include "lib/dirs.hpp"
#include "output/color.hpp"
#include "output/json_print.hpp"
#include "output/terminal.hpp"

namespace vlk {

Status run_doctor(const RunSettings& settings) {
  auto dirs = app_dirs();
  // Nothing else can be checked without the app directories, so this is the only early failure.
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  const Credentials credentials = load_credentials(dirs->config);
  const CacheCount count = count_cache(dirs->cache);
  // facts holds credentials only by pointer, so the local must outlive doctor_checks, which it
  // does within this call.
  const DoctorFacts facts{
      .config = dir_state(dirs->config),
      .cache = dir_state(dirs->cache),
      .state = dir_state(dirs->state),
      .stdout_color = keeps_color(StdStream::Stdout, settings.color),
      .plain = settings.plain,
      .credentials = &credentials,
      .registry = SOURCE_REGISTRY,
      .cache_files = count.files,
      .cache_bytes = count.bytes,
      .cache_budget_bytes = cache_limits().max_bytes,
  };
  const auto checks = doctor_checks(facts);
  if (settings.json) return print_json(settings.color, doctor_document(checks));
  return color_writer(StdStream::Stdout, settings.color)
      .write(doctor_text(checks, settings.plain, detail_width(terminal_width())));
}

}  // namespace vlk
