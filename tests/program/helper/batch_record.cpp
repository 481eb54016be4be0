// A stand-in command interpreter for the batch tests: appends one line per run to the file
// named by BATCH_RECORD_LOG: its arguments after the program name and then the bytes of the
// file named by BATCH_RECORD_DIZ (a host path) as it finds them, separated by "|". With
// BATCH_RECORD_FAIL="TEXT=N" it ends with status N when the command line holds TEXT.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  const char* log = std::getenv("BATCH_RECORD_LOG");
  const char* diz = std::getenv("BATCH_RECORD_DIZ");
  if (log == nullptr || diz == nullptr) return 2;
  std::string record;
  for (int index = 1; index < argc; ++index) record += std::string(argv[index]) + "|";
  std::ifstream found(diz, std::ios::binary);
  record += found ? std::string(std::istreambuf_iterator<char>(found), {}) : "<none>";
  std::ofstream(log, std::ios::binary | std::ios::app) << record << '\n';
  const char* fail = std::getenv("BATCH_RECORD_FAIL");
  if (fail == nullptr || argc < 3) return 0;
  const std::string rule = fail;
  const std::size_t equals = rule.rfind('=');
  if (equals == std::string::npos) return 0;
  const bool failing = std::string(argv[2]).find(rule.substr(0, equals)) != std::string::npos;
  return failing ? std::atoi(rule.c_str() + equals + 1) : 0;
}
