// Runs through the interpreter's service, with the built COMMAND.COM serving, against what an
// exec of it would give; and the messages between the two ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/interpreter_service.h"
#include "dos/interpreter_service_message.h"
#include "support/processes.h"
#include "support/scratch.h"

namespace {

using test_support::read_file;
using test_support::ScratchFolder;

class InterpreterService : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(x_ / "z");
    std::filesystem::create_directory(x_ / "sub");
    std::filesystem::copy_file(QUILLET_COMMAND_COM, x_ / "z" / "COMMAND.COM");
    std::filesystem::copy_file(QUILLET_RECORD_ARGS, x_ / "REC.COM");
    saved_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(x_ / "sub");
  }
  void TearDown() override { std::filesystem::current_path(saved_directory_); }

  std::optional<dos::ServiceReply> run(const std::string& line,
                                       std::vector<std::string> extra = {}) const {
    std::vector<std::string> environment{"DOSDRIVE_X=" + x_.path().string(),
                                         "RECORD_ARGS_FILE=" + (x_ / "record").string(),
                                         "RECORD_ARGS_OPEN_FILES=1"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    return dos::run_through_service(interpreter(), {interpreter().string(), "/C", line},
                                    environment);
  }
  std::filesystem::path interpreter() const { return x_ / "z" / "COMMAND.COM"; }

  ScratchFolder x_;
  std::filesystem::path saved_directory_;
};

TEST_F(InterpreterService, ARunIsWhatAnExecWouldGive) {
  // An open file passed on at its number, one marked close-on-exec not, and this process
  // catching SIGINT, which the run must not.
  const int passed = ::open("/dev/null", O_RDONLY);
  ASSERT_EQ(::dup2(passed, 9), 9);
  ASSERT_EQ(::dup3(passed, 10, O_CLOEXEC), 10);
  struct sigaction catching {};
  catching.sa_handler = [](int) {};
  struct sigaction saved {};
  sigaction(SIGINT, &catching, &saved);
  for (int round = 0; round < 2; ++round) {  // the second run is served by the same copy
    SCOPED_TRACE(round);
    std::filesystem::remove(x_ / "record");
    const auto reply = run("X:\\REC.COM one  two", {"RECORD_ARGS_EXIT=" + std::to_string(round)});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->start_error, 0);
    ASSERT_TRUE(WIFEXITED(reply->wait_status));
    EXPECT_EQ(WEXITSTATUS(reply->wait_status), round);
    const std::string record = read_file(x_ / "record");
    EXPECT_EQ(record.substr(0, record.find('\0')), (x_ / "sub").string());
    EXPECT_NE(record.find(std::string("one\0two\0", 8)), std::string::npos);
    const std::string line = record.substr(record.rfind('\0') + 1);
    EXPECT_EQ(line.substr(0, line.find("; files")), "default unblocked; int default") << line;
    const std::string files = line.substr(line.find("; files") + 7) + " ";
    EXPECT_NE(files.find(" 9 "), std::string::npos) << line;
    EXPECT_EQ(files.find(" 10 "), std::string::npos) << line;
  }
  sigaction(SIGINT, &saved, nullptr);
  ::close(9);
  ::close(10);
  ::close(passed);
}

TEST_F(InterpreterService, TellsARunThatASignalEndedAndAProgramThatIsNotThere) {
  const auto killed = run("X:\\REC.COM", {"RECORD_ARGS_KILL_ITSELF=9"});
  ASSERT_TRUE(killed.has_value());
  // COMMAND.COM becomes the program it runs, so the signal ends the run itself.
  ASSERT_TRUE(WIFSIGNALED(killed->wait_status));
  EXPECT_EQ(WTERMSIG(killed->wait_status), SIGKILL);
  const auto missing = run("X:\\NONE.COM");
  ASSERT_TRUE(missing.has_value());
  ASSERT_TRUE(WIFEXITED(missing->wait_status));
  EXPECT_NE(WEXITSTATUS(missing->wait_status), 0);
}

TEST_F(InterpreterService, AnotherProgramThanTheOneServedStartsItsOwnService) {
  ASSERT_TRUE(run("X:\\REC.COM").has_value());
  // A copy is another file: the service of the first is ended and one of the copy started.
  std::filesystem::copy_file(QUILLET_COMMAND_COM, x_ / "COPY.COM");
  const auto reply = dos::run_through_service(
      x_ / "COPY.COM", {(x_ / "COPY.COM").string(), "/C", "X:\\REC.COM"},
      {"DOSDRIVE_X=" + x_.path().string(), "RECORD_ARGS_FILE=" + (x_ / "record").string()});
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(WIFEXITED(reply->wait_status) && WEXITSTATUS(reply->wait_status) == 0);
  EXPECT_FALSE(dos::is_bundled_interpreter(x_ / "COPY.COM"));
}

TEST_F(InterpreterService, AServiceThatHasGoneIsStartedAgainAndTheRunInBetweenStartsTheUsualWay) {
  ASSERT_TRUE(run("X:\\REC.COM").has_value());
  const std::vector<pid_t> services = test_support::children_running(::getpid(), dos::kServeSwitch);
  ASSERT_EQ(services.size(), 1U);
  ASSERT_EQ(::kill(services.front(), SIGKILL), 0);
  ::waitpid(services.front(), nullptr, 0);
  // The copy that waited went with it: the request finds no reader and nothing runs.
  std::filesystem::remove(x_ / "record");
  EXPECT_FALSE(run("X:\\REC.COM").has_value());
  EXPECT_FALSE(std::filesystem::exists(x_ / "record"));
  const auto again = run("X:\\REC.COM");
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(WIFEXITED(again->wait_status) && WEXITSTATUS(again->wait_status) == 0);
  EXPECT_TRUE(std::filesystem::exists(x_ / "record"));
}

TEST(InterpreterServiceMessage, RequestsAndRepliesComeBackAsSentAndDamagedOnesAreRefused) {
  const dos::ServiceRequest request{{"C:\\COMMAND.COM", "/C", ""}, {"A=1", "B="}, {0, 1, 2, 9}};
  const std::string bytes = dos::encode_request(request);
  const auto decoded = dos::decode_request(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->argv, request.argv);
  EXPECT_EQ(decoded->environment, request.environment);
  EXPECT_EQ(decoded->file_numbers, request.file_numbers);
  const auto reply =
      dos::decode_reply(dos::encode_reply({.wait_status = 0x0900, .start_error = 0}));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->wait_status, 0x0900);

  const std::vector<std::string> damaged = {
      bytes.substr(0, bytes.size() - 1),  // the last string without its NUL
      bytes + "x",                        // more than the counts say
      "QRUX" + bytes.substr(4),           // another tag
      bytes.substr(0, 10),                // cut inside the counts
      dos::encode_request({{}, {}, {}}),  // no argv at all
      dos::encode_request({{"A"}, {}, std::vector<int>(dos::kMaxServiceFiles + 1, 3)}),
  };
  for (const std::string& bad : damaged) {
    EXPECT_FALSE(dos::decode_request(bad).has_value()) << testing::PrintToString(bad);
  }
  EXPECT_FALSE(dos::decode_reply("QEND\1\2\3").has_value());
}

}  // namespace
