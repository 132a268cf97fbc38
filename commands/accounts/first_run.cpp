#include "commands/accounts/first_run.hpp"

#include <glib.h>

#include <cstdio>

#include "bridge/child_process.hpp"
#include "bridge/locate.hpp"
#include "bridge/one_shot.hpp"
#include "bridge/text.hpp"
#include "commands/registry.hpp"
#include "records/codec.hpp"

namespace wisps::commands::accounts {

namespace {

// The first n characters (not bytes) of a text, for the diagnostic lines.
std::string first_chars(const std::string& text, long n) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return first_chars(bridge::valid_utf8(text), n);
  const char* end = text.data();
  const char* stop = text.data() + text.size();
  for (long i = 0; i < n && end < stop; ++i) end = g_utf8_next_char(end);
  return std::string(text.data(), static_cast<std::size_t>(end - text.data()));
}

records::FirstRunResponse first_run_answer() {
  records::FirstRunResponse r;
  r.is_first_run = true;
  return r;
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

void require_backend_in_appimage() {
  const char* appimage = g_getenv("APPIMAGE");
  if (!appimage || !g_utf8_validate(appimage, -1, nullptr)) return;
  if (!bridge::get_bundled_backend_path()) throw CommandError("APPIMAGE_NO_BACKEND");
}

records::FirstRunResponse read_one_shot_first_run(const std::string& output) {
  const std::string text = bridge::valid_utf8(output);
  auto read = records::read_text<records::FirstRunResponse>(trimmed(text));
  if (!read) throw CommandError(records::output_parse_failure(read.error(), output));
  return read.value();
}

namespace {

const bridge::Operation kCheck{"check-first-run", {}, {}, std::nullopt};

records::FirstRunResponse read_backend_answer(const nlohmann::json& answer) {
  auto read = records::read<records::FirstRunResponse>(answer);
  if (!read) throw CommandError(records::backend_parse_error(read.error()));
  return read.value();
}

void log_sidecar_failure(const std::string& error) {
  std::fprintf(stderr, "[check_first_run] Sidecar failed: %s — falling back to subprocess\n", error.c_str());
}

// The answer the page gets from `read`, which may throw CommandError.
template <class Read>
Answer answer_from(Read&& read) {
  Answer a;
  try {
    a.json = records::write(read());
    a.ok = true;
  } catch (const CommandError& e) {
    a.error = e.text();
  } catch (const std::exception& e) {
    a.error = e.what();
  }
  return a;
}

records::FirstRunResponse one_shot_first_run(bridge::BackendCalls& backend);

}  // namespace

records::FirstRunResponse check_first_run(bridge::BackendCalls& backend) {
  require_backend_in_appimage();

  if (backend.ready()) {
    std::fputs("[check_first_run] Using sidecar\n", stderr);
    auto answer = backend.sidecar_execute(kCheck, nullptr);
    if (answer) return read_backend_answer(answer.value());
    log_sidecar_failure(answer.error());
  } else {
    std::fputs("[check_first_run] Using subprocess fallback\n", stderr);
  }
  return one_shot_first_run(backend);
}

void check_first_run_later(Call call, Reply reply) {
  require_backend_in_appimage();
  auto one_shot = [call, reply] {
    call.on_worker([call, reply] { reply(answer_from([&] { return one_shot_first_run(call.backend()); })); });
  };
  if (!call.backend().ready()) {
    std::fputs("[check_first_run] Using subprocess fallback\n", stderr);
    return one_shot();
  }
  std::fputs("[check_first_run] Using sidecar\n", stderr);
  call.backend().sidecar_execute_async(kCheck, nullptr, [one_shot, reply](Result<nlohmann::json> answer) {
    if (answer) return reply(answer_from([&] { return read_backend_answer(answer.value()); }));
    log_sidecar_failure(answer.error());
    one_shot();
  });
}

namespace {

records::FirstRunResponse one_shot_first_run(bridge::BackendCalls& backend) {
  auto command = backend.one_shot_command();
  if (!command) {
    std::fprintf(stderr, "[check_first_run] Failed to execute backend: %s\n", command.error().c_str());
    return first_run_answer();
  }
  command.value().args.push_back("check-first-run");

  bridge::SpawnFailure failure;
  auto child = bridge::ChildProcess::spawn(command.value(), &failure);
  if (!child) {
    std::fprintf(stderr, "[check_first_run] Failed to execute backend: %s\n", failure.message.c_str());
    return first_run_answer();
  }
  std::string out, err;
  auto ended = bridge::finish_one_job(*child, "", "input", out, err, backend.one_shot_time_limit());
  // A run stopped at its time limit says so: read as a first run, it would offer a new account
  // to someone who has one.
  if (!ended) throw CommandError(ended.error());
  const auto& status = ended.value();
  if (!status.success()) {
    std::fprintf(stderr, "[check_first_run] Backend failed with status: %s\n", status.describe().c_str());
    std::fprintf(stderr, "[check_first_run] stdout: %s\n", first_chars(out, 500).c_str());
    std::fprintf(stderr, "[check_first_run] stderr: %s\n", first_chars(err, 500).c_str());
    return first_run_answer();
  }
  std::fprintf(stderr, "[check_first_run] Success. stdout: %s\n", first_chars(out, 200).c_str());
  return read_one_shot_first_run(out);
}

}  // namespace

}  // namespace wisps::commands::accounts
