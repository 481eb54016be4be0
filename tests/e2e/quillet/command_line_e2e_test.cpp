// The quillet program's command line and the streams it is started with: options answer
// before any terminal is looked at, anything else is refused in one line, and a program
// that cannot have a terminal says why in one line and draws nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

enum class Stream { kTerminal, kFile, kNull };

struct Outcome {
  int status = -1;
  std::string out;       // standard output, when it went to a file
  std::string err;       // standard error, always a file
  std::string terminal;  // everything the terminal received
};

// Runs the program on a pseudo-terminal of its own, with standard input and output on it or
// elsewhere, standard error into a file, and TERM as given ("" for none).
Outcome run(const std::vector<std::string>& arguments, Stream in, Stream out,
            const std::string& term) {
  test_support::ScratchFolder scratch;
  const std::string out_file = (scratch / "out").string();
  const std::string err_file = (scratch / "err").string();
  std::vector<std::string> argv_strings = {QUILLET_BINARY};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (in == Stream::kNull) ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
    if (out == Stream::kFile) {
      ::dup2(::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
    }
    ::dup2(::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    if (term.empty()) {
      ::unsetenv("TERM");
    } else {
      ::setenv("TERM", term.c_str(), 1);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Outcome result;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.terminal.append(buffer, static_cast<std::size_t>(got));
  }
  // Closed only once the program has ended: closing it hangs the terminal up.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = test_support::read_file(out_file);
  result.err = test_support::read_file(err_file);
  return result;
}

bool one_line(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(CommandLine, OptionsAndRefusals) {
  const std::string version = std::string("quillet ") + QUILLET_VERSION + "\n";
  struct Case {
    std::vector<std::string> arguments;
    Stream in;
    std::string term;
    int status;
    std::string out_begins;  // standard output, a file here
    std::string err_begins;  // empty: standard error stays empty
  };
  const std::vector<Case> cases = {
      {{"--help"}, Stream::kTerminal, "xterm", 0, "Usage: quillet [--help | --version]\n", ""},
      {{"-h"}, Stream::kNull, "dumb", 0, "Usage: quillet", ""},  // before any terminal check
      {{"--version"}, Stream::kTerminal, "xterm", 0, version, ""},
      {{"-V"}, Stream::kNull, "", 0, version, ""},
      {{"--bogus"}, Stream::kTerminal, "xterm", 2, "", "quillet: unknown argument \"--bogus\""},
      {{"ARCHIVES"}, Stream::kNull, "xterm", 2, "", "quillet: unknown argument \"ARCHIVES\""},
      {{"-x", "--help"}, Stream::kTerminal, "xterm", 2, "", "quillet: unknown argument \"-x\""},
      {{"\x1b[2J"}, Stream::kTerminal, "xterm", 2, "", "quillet: unknown argument \"?[2J\""},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.arguments, c.in, Stream::kFile, c.term);
    const std::string name = testing::PrintToString(c.arguments);
    EXPECT_EQ(r.status, c.status) << name;
    EXPECT_TRUE(r.out.starts_with(c.out_begins)) << name << r.out;
    if (c.out_begins.empty()) {
      EXPECT_EQ(r.out, "") << name;
    }
    if (c.err_begins.empty()) {
      EXPECT_EQ(r.err, "") << name;
    } else {
      EXPECT_TRUE(r.err.starts_with(c.err_begins) && one_line(r.err)) << name << r.err;
    }
    EXPECT_EQ(r.terminal, "") << name;
  }
  const Outcome help = run({"--help"}, Stream::kTerminal, Stream::kFile, "xterm");
  EXPECT_NE(help.out.find("It takes no other argument."), std::string::npos) << help.out;
}

TEST(CommandLine, HelpInTheBuildTreeSaysHowToReadTheManualPageFromThere) {
  const Outcome help = run({"--help"}, Stream::kTerminal, Stream::kFile, "xterm");
  constexpr std::string_view kLead = "The manual page tells the rest: man -l ";
  const std::size_t last_line = help.out.rfind('\n', help.out.size() - 2) + 1;
  const std::string line = help.out.substr(last_line);
  ASSERT_TRUE(line.starts_with(kLead) && line.ends_with("\n")) << help.out;
  // The page named is this tree's manual page (its path needs no quotes here).
  const std::string page = line.substr(kLead.size(), line.size() - kLead.size() - 1);
  EXPECT_EQ(test_support::read_file(page), test_support::read_file(QUILLET_MANUAL_PAGE)) << page;
}

TEST(CommandLine, WithoutATerminalItCanDriveItSaysWhyAndDrawsNothing) {
  struct Case {
    Stream in;
    Stream out;
    std::string term;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {Stream::kNull, Stream::kTerminal, "xterm", "quillet: standard input is not a terminal\n"},
      {Stream::kTerminal, Stream::kFile, "xterm", "quillet: standard output is not a terminal\n"},
      {Stream::kTerminal, Stream::kTerminal, "", "quillet: no terminal type is set (TERM)\n"},
      {Stream::kTerminal, Stream::kTerminal, "bogus",
       "quillet: the terminal type bogus is not known\n"},
      {Stream::kTerminal, Stream::kTerminal, "dumb",
       "quillet: the terminal type dumb cannot place the cursor; set TERM to the type of your "
       "terminal\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = run({}, c.in, c.out, c.term);
    EXPECT_EQ(r.status, 1) << c.reason;
    EXPECT_EQ(r.err, c.reason);
    EXPECT_EQ(r.out, "") << c.reason;
    EXPECT_EQ(r.terminal, "") << c.reason << testing::PrintToString(r.terminal);
  }
}

}  // namespace
