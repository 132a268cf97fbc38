// Finding the packaged backend, the project directory and the interpreter, and the two commands
// that report on them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bridge/diagnostics.hpp"
#include "bridge/locate.hpp"
#include "tests/bridge/fixtures.hpp"

namespace wisps::bridge {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::TempDir;

// An application laid out as <root>/app/bin/Wisps, started from `cwd`.
struct Layout {
  // Deletes the whole tree when the Layout goes, so paths taken from it are only good while it
  // lives.
  TempDir root;
  fs::path exe_dir() const { return root / "app" / "bin"; }
  // Creates the bin folder but no Wisps file in it, so the lookup has to work from the
  // executable's path alone. Without an argument the current directory is the root, which holds no
  // project.
  LocateContext context(std::optional<fs::path> cwd = std::nullopt) const {
    fs::create_directories(exe_dir());
    return LocateContext{exe_dir() / "Wisps", cwd ? cwd : std::optional<fs::path>(root.path())};
  }
  // Builds the text the search records for a candidate, which must match character for character.
  std::string entry(const fs::path& p, bool exists) const {
    return p.string() + " (exists: " + (exists ? "true" : "false") + ")";
  }
};

TEST(Locate, ADirectoryBesideTheExecutableIsFoundFirstWithoutFurtherTests) {
  Layout app;
  auto context = app.context();
  // Only 10 bytes long and without execute bits: the folder form is accepted on existence alone,
  // which is why is_executable stays unset below.
  app.root.write("app/bin/wisps-backend/wisps-backend", "#!/bin/sh\n");
  auto [found, d] = get_bundled_backend_path_with_diagnostics(context);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, app.exe_dir() / "wisps-backend" / "wisps-backend");
  // A single entry shows that the search stops at the first hit.
  EXPECT_THAT(d.paths_checked, ElementsAre(app.entry(*found, true)));
  EXPECT_FALSE(d.is_executable.has_value());
  EXPECT_FALSE(d.is_dev_mode);
}

TEST(Locate, ASmallFileBesideTheExecutableIsAPlaceholder) {
  Layout app;
  auto context = app.context();
  // A plain file where the first candidate expects a folder, so that candidate does not exist and
  // the second one does.
  app.root.write("app/bin/wisps-backend", std::string(200, 'x'));
  auto [found, d] = get_bundled_backend_path_with_diagnostics(context);
  EXPECT_FALSE(found);
  const fs::path second = app.exe_dir() / "wisps-backend";
  // The small file leaves two entries, one for being there and one for being skipped, and the
  // search then goes on to Resources, which lies beside bin and not inside it.
  EXPECT_THAT(d.paths_checked,
              ElementsAre(app.entry(second / "wisps-backend", false), app.entry(second, true),
                          second.string() + " (skipped: file too small, likely placeholder)",
                          app.entry(app.root / "app" / "Resources" / "wisps-backend", false)));
  EXPECT_TRUE(d.is_dev_mode);
}

TEST(Locate, ALargeFileIsAcceptedWithItsExecuteBits) {
  Layout app;
  auto context = app.context();
  auto path = app.root.write("app/bin/wisps-backend", std::string(5000, 'x'));
  ::chmod(path.c_str(), 0644);
  auto [found, d] = get_bundled_backend_path_with_diagnostics(context);
  ASSERT_TRUE(found);
  // Missing execute bits do not hide the backend: it is still found, and the flag tells the
  // caller. Comparing with an optional also rules out an unset value.
  EXPECT_EQ(d.is_executable, std::optional<bool>(false));
  ::chmod(path.c_str(), 0700);
  EXPECT_EQ(get_bundled_backend_path_with_diagnostics(context).second.is_executable, std::optional<bool>(true));
}

TEST(Locate, TheResourcesFolderIsTheLastCandidate) {
  Layout app;
  auto context = app.context();
  // One byte is enough here, so the placeholder size test does not apply to this candidate.
  app.root.write("app/Resources/wisps-backend", "x");
  EXPECT_EQ(get_bundled_backend_path(context), app.root / "app" / "Resources" / "wisps-backend");
  // With a packaged backend the project path is the executable's folder, even when the backend
  // itself lies in Resources.
  EXPECT_EQ(get_python_project_path(context), app.exe_dir());
}

TEST(Locate, ProjectDirectoryIsFoundByWalkingUp) {
  TempDir root;
  // The executable's folder does not exist, so no packaged backend can be found and the walk from
  // the current directory decides.
  const LocateContext no_backend_exe{root / "nowhere" / "Wisps", std::nullopt};
  // Creates the start folder first. These folders stay for later calls, so the order of the checks
  // below matters.
  auto from = [&](const fs::path& cwd) {
    fs::create_directories(cwd);
    LocateContext c = no_backend_exe;
    c.current_dir = cwd;
    return get_python_project_path(c);
  };
  // A folder named Wisps is itself the project, whereas for wisps-gui it is the parent.
  EXPECT_EQ(from(root / "Wisps" / "target" / "debug"), root / "Wisps");
  EXPECT_EQ(from(root / "outer" / "wisps-gui" / "src"), root / "outer");
  // Nothing matches on the way up, so the start folder is returned. root/Wisps exists by now, but
  // as a sibling it does not count.
  EXPECT_EQ(from(root / "plain" / "deeper"), root / "plain" / "deeper");
  // An empty gui_bridge.py is enough to mark its folder as the project, whatever the folder's
  // name.
  root.write("repo/gui_bridge.py", "");
  fs::create_directories(root / "repo" / "Wisps" / "x");
  EXPECT_EQ(from(root / "repo" / "build"), root / "repo");
  EXPECT_EQ(from(root / "repo" / "Wisps" / "x"), root / "repo" / "Wisps");  // nearest match wins
}

TEST(Locate, DevelopmentCommandsUseTheProjectInterpreterAndBridgeScript) {
  TempDir root;
  const fs::path project = root / "Wisps";
  // The project is recognised by its folder name, as the bridge script does not exist yet.
  LocateContext context{root / "nowhere" / "Wisps", project};
  fs::create_directories(project);

  // A venv with only lib/: the system interpreter with its site-packages on PYTHONPATH.
  fs::create_directories(project / "venv" / "lib" / "python3.11" / "site-packages");
  // Building the command succeeds without a bridge script; only prepare_backend_command, further
  // down, checks for it.
  auto bare = create_backend_command(context);
  EXPECT_FALSE(bare.packaged);
  ASSERT_NE(bare.command.env_value("PYTHONPATH"), nullptr);
  EXPECT_EQ(*bare.command.env_value("PYTHONPATH"), (project / "venv" / "lib" / "python3.11" / "site-packages").string());

  EXPECT_EQ(prepare_backend_command(context).error(),
            "Python bridge not found at: " + (project / "gui_bridge.py").string());
  root.write("Wisps/gui_bridge.py", "");
  // Empty files will do because preparing a command runs nothing. Once this interpreter exists it
  // replaces the system one.
  root.write("Wisps/venv/bin/python3", "");
  auto prepared = prepare_backend_command(context);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_EQ(prepared.value().program, (project / "venv" / "bin" / "python3").string());
  EXPECT_THAT(prepared.value().args, ElementsAre((project / "gui_bridge.py").string()));
  EXPECT_EQ(prepared.value().cwd, project);
  EXPECT_EQ(prepared.value().env_value("PYTHONPATH"), nullptr);  // the venv has its own interpreter

  // The action becomes the last argument. Python looks up a -m module on its search path, so
  // PYTHONPATH has to be set here although the venv has its own interpreter, with the project's
  // backend folder first.
  auto tts = dev_tts_server_command("start", context);
  ASSERT_TRUE(tts);
  EXPECT_THAT(tts->args, ElementsAre("-m", "audio.tts_server", "start"));
  EXPECT_EQ(tts->cwd, project);
  ASSERT_NE(tts->env_value("PYTHONPATH"), nullptr);
  EXPECT_THAT(*tts->env_value("PYTHONPATH"), ::testing::StartsWith((project / "backend").string()));
}

TEST(Locate, PackagedCommandsGetTheModelCache) {
  Layout app;
  auto context = app.context();
  app.root.write("app/bin/wisps-backend/wisps-backend", "");
  // HF_HOME is expected to point at this folder, which must lie beside the executable.
  fs::create_directories(app.exe_dir() / "models" / "huggingface");
  auto prepared = prepare_backend_command(context);
  ASSERT_TRUE(prepared.ok());
  EXPECT_EQ(prepared.value().program, (app.exe_dir() / "wisps-backend" / "wisps-backend").string());
  EXPECT_TRUE(prepared.value().args.empty());
  EXPECT_EQ(prepared.value().cwd, app.exe_dir());
  ASSERT_NE(prepared.value().env_value("HF_HOME"), nullptr);
  EXPECT_EQ(*prepared.value().env_value("HF_HOME"), (app.exe_dir() / "models" / "huggingface").string());
}

TEST(Diagnostics, WithoutAPackagedBackend) {
  Layout app;
  auto d = get_backend_diagnostics(app.context());
  EXPECT_EQ(d["backend_found"], false);
  EXPECT_TRUE(d["backend_path"].is_null());
  EXPECT_TRUE(d["is_executable"].is_null());
  EXPECT_EQ(d["is_dev_mode"], true);
  EXPECT_EQ(d["os"], "linux");
  EXPECT_FALSE(d["arch"].get<std::string>().empty());
  // One entry for each candidate place, none of which exists.
  EXPECT_EQ(d["paths_checked"].size(), 3u);
  EXPECT_EQ(d["sidecar_name"], "wisps-backend");
  EXPECT_EQ(d["exe_dir"], app.exe_dir().string());
  EXPECT_EQ(d["current_dir"], app.root.path().string());
  // With nothing to run, the test_run keys are left out altogether, unlike backend_path and
  // is_executable, which are present as null.
  for (const auto& [key, value] : d.items()) EXPECT_THAT(key, ::testing::Not(::testing::StartsWith("test_run")));
}

// Development mode runs the project's bridge script; the diagnostics describe that backend, so
// the account wizard never reports a working backend as missing.
TEST(Diagnostics, InDevelopmentModeTheBridgeScriptInUseIsDescribed) {
  Layout app;
  // Echoes its first argument, so the output checked below proves that the script was run with
  // --version.
  const fs::path script = app.root.write("project/gui_bridge.py", "import sys\nprint('stand-in', sys.argv[1])\n");
  fs::create_directories(app.root / "project" / "build");
  // Starts one level below the script, so finding it depends on the walk up to the project folder.
  const auto context = app.context(app.root / "project" / "build");
  auto d = get_backend_diagnostics(context);
  EXPECT_EQ(d["backend_found"], true);
  EXPECT_EQ(d["backend_path"], script.string());
  EXPECT_EQ(d["is_dev_mode"], true);
  EXPECT_TRUE(d["is_executable"].is_null());  // run through the interpreter, not executed itself
  EXPECT_EQ(d["paths_checked"].size(), 3u);    // the packaged search is still reported
  EXPECT_EQ(d["test_run_success"], true);
  EXPECT_EQ(d["test_run_stdout"], "stand-in --version\n");
  EXPECT_FALSE(d.contains("test_run_error"));

  // A script that fails its version run is found all the same, and says so in the test run.
  app.root.write("project/gui_bridge.py", "raise SystemExit(2)\n");
  d = get_backend_diagnostics(context);
  EXPECT_EQ(d["backend_found"], true);
  EXPECT_EQ(d["test_run_success"], false);
}

TEST(Diagnostics, AVersionRunThatNeverEndsIsStoppedAndFails) {
  Layout app;
  // Padded: a small file there would be taken for a placeholder.
  auto path =
      app.root.write("app/bin/wisps-backend", "#!/bin/sh\nsleep 600 &\nwait\n#" + std::string(2000, 'x') + "\n");
  ::chmod(path.c_str(), 0755);
  // The script waits on a background sleep that shares its output, so the run has to end although
  // neither process finishes by itself within the limit of 500 ms.
  auto d = get_backend_diagnostics(app.context(), std::chrono::milliseconds(500));
  EXPECT_EQ(d["backend_found"], true);
  EXPECT_EQ(d["test_run_success"], false);
  // Only the start is compared, since the rest of the message states the time allowed.
  EXPECT_THAT(d["test_run_error"].get<std::string>(), ::testing::StartsWith("The backend gave no answer within "));
}

TEST(Diagnostics, APackagedBackendIsRunWithVersion) {
  Layout app;
  auto context = app.context();
  // The padding sits behind a # on the last line, so the shell ignores it while the file grows
  // past the placeholder size. One line goes to each stream to show that they are captured apart.
  auto path = app.root.write("app/bin/wisps-backend",
                             "#!/bin/sh\necho \"wisps-backend $1\"\necho warn >&2\n#" + std::string(2000, 'x') + "\n");
  ::chmod(path.c_str(), 0755);
  auto d = get_backend_diagnostics(context);
  EXPECT_EQ(d["backend_found"], true);
  EXPECT_EQ(d["is_dev_mode"], false);
  EXPECT_EQ(d["is_executable"], true);
  EXPECT_EQ(d["test_run_success"], true);
  EXPECT_EQ(d["test_run_stdout"], "wisps-backend --version\n");
  EXPECT_EQ(d["test_run_stderr"], "warn\n");

  ::chmod(path.c_str(), 0644);
  // Without execute bits the program cannot be started, so there is an error and no stdout key,
  // rather than an empty one.
  d = get_backend_diagnostics(context);
  EXPECT_EQ(d["is_executable"], false);
  EXPECT_EQ(d["test_run_success"], false);
  EXPECT_THAT(d["test_run_error"].get<std::string>(), ::testing::EndsWith(": PermissionDenied"));
  EXPECT_FALSE(d.contains("test_run_stdout"));
}

TEST(Diagnostics, BundleDirIsTheExecutablesFolder) {
  auto dir = get_bundle_dir();
  ASSERT_TRUE(dir.ok());
  // On Linux this link names the running program, here the test binary, which gives a second
  // source to compare with.
  EXPECT_EQ(fs::path(dir.value()), fs::read_symlink("/proc/self/exe").parent_path());
  EXPECT_NE(dir.value().back(), '/');
}

}  // namespace
}  // namespace wisps::bridge
