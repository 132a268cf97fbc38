// The peer of the bridge benchmark: a backend that answers every request line at once with a
// small result. It prints the ready line first when started with "server".

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc > 1 && std::strcmp(argv[1], "server") == 0) std::cout << "{\"ready\":true}\n" << std::flush;
  std::string line;
  while (std::getline(std::cin, line)) {
    auto request = nlohmann::json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.contains("id")) continue;
    if (request.value("command", "") == "shutdown") break;
    nlohmann::json reply = {{"id", request["id"]}, {"result", {{"ok", true}, {"args", request["args"]}}}};
    std::cout << reply.dump() << '\n' << std::flush;
  }
  return 0;
}
