#pragma once
// Stand-ins for outside programs that tests must not really run (apt-get,
// curl, gpg, pkexec, sudo, npm, node, a terminal emulator): small bash
// scripts in a folder of their own that log their arguments and then do what
// the test scripted. Keep them dumb: record the call, give the scripted answer.
//
//   StandinTools tools;                                   // a fresh folder
//   tools.add("apt-get", "exit 0");                       // body of a bash script
//   tools.add_node("v22.12.0");                           // a `node` answering that version
//   ::setenv("PATH", tools.path_value().c_str(), 1);      // only the stand-ins and basic tools
//   ... run the code under test ...
//   EXPECT_EQ(tools.calls("apt-get"), (Calls{{"update"}, {"install", "-y", "nodejs"}}));
//
// Every script sees STANDIN_BIN (its own folder, where a script may "install"
// another stand-in) and logs one line per call into a log file.
#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::testing {

using Calls = std::vector<std::vector<std::string>>;

class StandinTools {
 public:
  StandinTools();
  ~StandinTools();
  StandinTools(const StandinTools&) = delete;
  StandinTools& operator=(const StandinTools&) = delete;

  // Writes an executable bash script `name` whose body runs after the call is logged.
  void add(const std::string& name, const std::string& body);
  // A `node` that prints `version` for --version (and runs nothing else).
  void add_node(const std::string& version);
  void remove(const std::string& name);

  // The arguments of each logged call of `name`, in order.
  Calls calls(const std::string& name) const;
  // The names of every logged call, in order.
  std::vector<std::string> called() const;

  const std::filesystem::path& bin() const { return m_bin; }
  // The stand-ins' folder, then a folder with links to the basic system tools
  // scripts need (bash, coreutils, awk, ...) and nothing else, so no real
  // package manager, privilege tool or Node.js is found.
  std::string path_value() const;

  // The body of a stand-in that installs another stand-in: a script that
  // writes `script` as STANDIN_BIN/<name>.
  static std::string installs(const std::string& name, const std::string& script);

 private:
  std::filesystem::path m_root;
  std::filesystem::path m_bin;
  std::filesystem::path m_basics;
  std::filesystem::path m_log;
};

// Makes a folder one the user may not write into, as a root-owned /usr looks
// to a user: given to another owner when the tests run as root, else read-only.
void make_not_users(const std::filesystem::path& folder);

// PATH as it was when this was made, put back when it ends: a test that puts
// the stand-ins first leaves the next test the PATH it found.
class KeptPath {
 public:
  KeptPath();
  ~KeptPath();
  KeptPath(const KeptPath&) = delete;
  KeptPath& operator=(const KeptPath&) = delete;

 private:
  std::string m_value;
};

}  // namespace tarnwick::testing
