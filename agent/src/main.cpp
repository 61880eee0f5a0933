// tavrin-agent: the background agent of the editor.
#include <string>
#include <vector>

#include "tavrin_agent/agent.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tavrin_agent::main(args);
}
