"""The stand-in speaks the app's persistent and one-shot protocols."""
import json
import os
import unittest

from .support import DataDirTest, Server
from wisps_backend import version


class PersistentMode(DataDirTest):
    def setUp(self):
        super().setUp()
        self.server = Server(self.env)
        self.addCleanup(self.server.close)
        self.assertEqual(self.server.line(), {"ready": True})

    def test_answers_requests_with_results_and_errors(self):
        self.server.request("req_1", "echo", ["a", "b c"], {"password": "pw"})
        self.assertEqual(self.server.line(),
                         {"id": "req_1", "result": {"args": ["a", "b c"], "secret_names": ["password"]}})
        self.server.request("req_2", "no-such-operation")
        self.assertEqual(self.server.line(), {"id": "req_2", "error": "Unknown command: no-such-operation"})

    def test_streams_come_before_the_answer_with_the_request_id(self):
        self.server.request("req_7", "stream-example")
        lines = self.server.until_answer("req_7")
        tokens = [line for line in lines if line.get("stream") == "example-token"]
        self.assertGreater(len(tokens), 1)
        self.assertTrue(all(line["id"] == "req_7" for line in lines))
        self.assertEqual(" ".join(t["data"]["text"] for t in tokens), lines[-1]["result"]["text"])

        self.server.request("req_8", "tool-event-example", ["q"])
        lines = self.server.until_answer("req_8")
        self.assertEqual(lines[0], {"id": "req_8", "stream": "tool_call",
                                    "data": {"tool": "example", "status": "done", "input": "q"}})
        self.assertEqual(lines[-1], {"id": "req_8", "result": {"success": True}})

    def test_bad_lines_are_skipped_and_malformed_requests_answered(self):
        self.server.send_raw(b"not json\n\xff\xfe\n{\"no\": \"id\"}\n")
        self.server.request("req_3", "echo", [1])  # an argument that is not text
        self.assertEqual(self.server.line(), {"id": "req_3", "error": "Malformed request"})
        self.server.request("req_4", "echo")
        self.assertEqual(self.server.line()["id"], "req_4")

    def test_shutdown_and_end_of_input_end_the_process(self):
        self.server.send_raw(b'{"id":"shutdown","command":"shutdown"}\n')
        self.assertEqual(self.server.proc.wait(timeout=10), 0)
        other = Server(self.env)
        self.addCleanup(other.close)
        self.assertEqual(other.line(), {"ready": True})
        other.proc.stdin.close()
        self.assertEqual(other.proc.wait(timeout=10), 0)


class OneShotMode(DataDirTest):
    def test_result_on_standard_output_secrets_from_standard_input(self):
        done = self.one_shot("echo", "x", "--flag", "y", secrets={"password": "pw", "api_key": "k"})
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(json.loads(done.stdout), {"args": ["x", "--flag", "y"], "secret_names": ["api_key", "password"]})
        self.assertEqual(self.one_shot("echo", stdin="").returncode, 0)  # no secrets line at all

    def test_failures_exit_non_zero_with_the_reason_on_standard_error(self):
        done = self.one_shot("no-such-operation")
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(done.stdout, b"")
        self.assertIn(b"Unknown command: no-such-operation", done.stderr)
        self.assertNotEqual(self.one_shot("echo", stdin="[1, 2]\n").returncode, 0)

    def test_tool_events_are_marked_lines_on_standard_error(self):
        done = self.one_shot("tool-event-example", "q")
        self.assertEqual(done.returncode, 0, done.stderr)
        marker = b"__TOOL_EVENT__"
        events = [json.loads(line[len(marker):]) for line in done.stderr.splitlines() if line.startswith(marker)]
        self.assertEqual(events, [{"tool": "example", "status": "done", "input": "q"}])
        self.assertEqual(json.loads(done.stdout), {"success": True})

    def test_version_matches_the_version_file(self):
        done = self.one_shot("--version")
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout.decode().strip(), version())
        self.assertRegex(version(), r"^\d+\.\d+\.\d+")

    def test_state_lives_in_the_data_folder(self):
        self.assertEqual(self.one_shot("echo").returncode, 0)
        self.assertTrue(os.path.exists(os.path.join(self.data_dir, "wisps.sqlite3")))


if __name__ == "__main__":
    unittest.main()


class RealOperations(DataDirTest):
    """The account and wisp operations through both modes, as the app runs them."""

    SECRETS = {"password": "pw"}

    def test_first_run_check_in_one_shot_mode_with_nothing_on_standard_input(self):
        done = self.one_shot("check-first-run", stdin="")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(json.loads(done.stdout), {"is_first_run": True, "users": []})

    def test_concurrent_requests_keep_the_state_whole(self):
        server = Server(self.env)
        self.addCleanup(server.close)
        self.assertEqual(server.line(), {"ready": True})
        server.request("acct", "create-user-account", ["alice"], self.SECRETS)
        self.assertTrue(server.until_answer("acct")[-1]["result"]["success"])
        creation = ["alice", "--name", "W", "--genesis-prompt", "p", "--ai-provider", "openai", "--ai-model", "m",
                    "--voice-model", "", "--owner-pubkey", "", "--encrypt-genesis", "true", "--favorite-color", ""]
        for i in range(12):
            server.request("w%d" % i, "create-wisp", creation, self.SECRETS)
        answers = {}
        while len(answers) < 12:
            line = server.line()
            answers[line["id"]] = line
        self.assertTrue(all("result" in a for a in answers.values()), answers)
        ids = {a["result"]["wisp_id"] for a in answers.values()}
        self.assertEqual(len(ids), 12)
        server.request("list", "list-wisps", ["alice"], self.SECRETS)
        listed = server.until_answer("list")[-1]["result"]
        self.assertEqual({w["wisp_id"] for w in listed}, ids)
        server.request("bad", "list-wisps", ["alice"], {"password": "wrong"})
        self.assertEqual(server.until_answer("bad")[-1], {"id": "bad", "error": "Invalid password"})
