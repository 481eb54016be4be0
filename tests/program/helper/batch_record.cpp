// A stand-in command interpreter for the batch tests: appends one line per run to the file
// named by BATCH_RECORD_LOG: its arguments after the program name and then the bytes of the
// file named by BATCH_RECORD_DIZ (a host path) as it finds them, separated by "|".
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
  return 0;
}
