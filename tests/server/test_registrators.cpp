// Several registrators in one service: their configuration, their paths, their own queues,
// state and Idempotency-Key answers, with two simulated registrators served at once.
#include <gtest/gtest.h>

#include <httplib.h>
#ifdef KOVRIX_SERVER_PROGRAM  // the program's own test reads its exit status from popen
#include <sys/wait.h>
#endif

#include <cstdio>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "server/options.h"
#include "server/registrators_config.h"
#include "tests/server/outcome_fixture.h"

namespace kovrix::server {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// --- configuration --------------------------------------------------------------------------

session::DeviceOptions Defaults() {
  session::DeviceOptions d;
  d.baud = 19200;
  d.repeats = 2;
  return d;
}

std::string Summary(const std::vector<RegistratorConfig>& list) {
  std::string s;
  for (const auto& r : list) {
    s += r.id + "=" + r.device.port + "@" + std::to_string(r.device.baud) + "/" + std::to_string(r.device.repeats) +
         (r.device.logFile.empty() ? "" : "/" + r.device.logFile) + " ";
  }
  return s;
}

const std::string kSpeeds = "110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200";

TEST(RegistratorsConfig, AFileIsReadOrRefusedWithItsLine) {
  struct Case {
    const char* text;
    std::string result;  // the registrators read, or the message
  };
  const Case cases[] = {
      {"# shop\n[registrator]\nid = desk1\nport = /dev/ttyUSB0\nspeed = 115200\nrepeats = 0\nlog = d1.log\n\n"
       "; second\n[Registrator]\r\nID=desk-2\r\nPort= tcp://10.0.0.5:4001 \r\n",
       "desk1=/dev/ttyUSB0@115200/0/d1.log desk-2=tcp://10.0.0.5:4001@19200/2 "},
      {"", "shop.conf:1: no [registrator] section"},
      {"# nothing\n\n", "shop.conf:2: no [registrator] section"},
      {"id = a\n", "shop.conf:1: a key before the first [registrator] section"},
      {"[registrator]\nid = a\nport\n", "shop.conf:3: expected KEY = VALUE or [registrator]"},
      {"[registrator\nid = a\n", "shop.conf:1: a section header must end with ']'"},
      {"[desk]\nid = a\n", "shop.conf:1: unknown section [desk]; each registrator is a [registrator] section"},
      {"[registrator]\nid = a\nport = x\nbaud = 9600\n",
       "shop.conf:4: unknown key 'baud'; the keys are id, port, speed, repeats and log"},
      {"[registrator]\nid = a\nid = b\n", "shop.conf:3: the key 'id' is given twice in one section"},
      {"[registrator]\nid = ../etc\nport = x\n",
       "shop.conf:2: '../etc' is not an id: an id is 1 to 32 of A-Z, a-z, 0-9, '_' and '-' (and not 'detect')"},
      {"[registrator]\nid = detect\nport = x\n",
       "shop.conf:2: 'detect' is not an id: an id is 1 to 32 of A-Z, a-z, 0-9, '_' and '-' (and not 'detect')"},
      {"[registrator]\nid = abcdefghijklmnopqrstuvwxyz0123456\nport = x\n",
       "shop.conf:2: 'abcdefghijklmnopqrstuvwxyz0123456' is not an id: an id is 1 to 32 of A-Z, a-z, 0-9, '_' and "
       "'-' (and not 'detect')"},
      {"[registrator]\nport = x\n[registrator]\nid = b\nport = y\n", "shop.conf:1: the section has no id"},
      {"[registrator]\nid = a\nport = x\n[registrator]\nid = b\n", "shop.conf:4: the section of 'b' has no port"},
      {"[registrator]\nid = a\nport =\n", "shop.conf:3: the port is empty"},
      {"[registrator]\nid = a\nport = x\nspeed = fast\n", "shop.conf:4: speed 'fast' is not a line speed (" + kSpeeds + ")"},
      {"[registrator]\nid = a\nport = x\nspeed = 0\n", "shop.conf:4: speed '0' is not a line speed (" + kSpeeds + ")"},
      {"[registrator]\nid = a\nport = x\nrepeats = -1\n", "shop.conf:4: repeats '-1' is not a whole number from 0 to 100"},
      {"[registrator]\nid = a\nport = x\n[registrator]\nid = a\nport = y\n", "shop.conf:5: the id 'a' is given twice"},
      {"[registrator]\nid = a\nport = tcp://Till:1\n[registrator]\nid = b\nport = tcp://till:1\n",
       "shop.conf:6: the port tcp://till:1 is given to both 'a' and 'b'"},
      {"[registrator]\nid = a\nport = x\nlog = k.log\n[registrator]\nid = b\nport = y\nlog = k.log\n",
       "shop.conf:8: the log file k.log is given to both 'a' and 'b'"},
  };
  for (const Case& c : cases) {
    std::vector<RegistratorConfig> list;
    std::string error;
    const bool ok = ParseRegistratorsText(c.text, "shop.conf", Defaults(), list, error);
    EXPECT_EQ(ok ? Summary(list) : error, c.result) << c.text;
    if (!ok) {
      EXPECT_TRUE(list.empty()) << c.text;
    }
  }
}

TEST(RegistratorsConfig, TheCommandLineNamesThemOrRefusesAMix) {
  const fs::path dir = fs::temp_directory_path() / ("kovrix-regconf-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "shop.conf").string();
  std::ofstream(file) << "[registrator]\nid = one\nport = /dev/ttyS7\nlog = one.log\n";
  const std::string dev = "/dev/null";
  struct Case {
    std::vector<std::string> args;
    std::string result;
  };
  const std::vector<Case> cases = {
      {{"--registrator", "a=ttyUSB0", "--registrator=b=serial/pos@host:4001@115200", "-b", "38400"},
       "a=ttyUSB0@38400/2 b=serial/pos@host:4001@115200/2 "},
      {{"--config", file, "--registrator", "two=ttyUSB1@9600", "--repeats", "0"},
       "one=/dev/ttyS7@19200/0/one.log two=ttyUSB1@9600/0 "},
      {{"--registrator", "a=/dev/null", "--registrator", "b=" + dev}, "the port /dev/null is given to both 'a' and 'b'"},
      // One converter under two names is one line.
      {{"--registrator", "a=tcp://127.0.0.1:4001", "--registrator", "b=rfc2217://127.1:4001"},
       "the port rfc2217://127.1:4001 is given to both 'a' and 'b'"},
      {{"--registrator", "a=x", "--registrator", "a=y"}, "the id 'a' is given twice"},
      {{"--registrator", "a/b=x"},
       "option --registrator: 'a/b' is not an id: an id is 1 to 32 of A-Z, a-z, 0-9, '_' and '-' (and not 'detect')"},
      {{"--registrator", "ttyUSB0"}, "option --registrator: 'ttyUSB0' is not ID=PORT[@BAUD]"},
      {{"--registrator", "a="}, "option --registrator a: the port is empty"},
      {{"--registrator", "a=x@99999999999"}, "option --registrator a: '99999999999' is not a line speed (" + kSpeeds + ")"},
      {{"-p", "ttyUSB0", "--registrator", "a=x"},
       "-p names the one registrator of a service; with --registrator or --config name every one there"},
      {{"--log", "k.log", "--config", file},
       "--log names the log of the -p form's registrator; give each registrator its log in a --config file"},
      {{"--config", (dir / "missing.conf").string()}, ""},
      {{"--config", file, "--config", file}, "option --config is given twice"},
  };
  for (const Case& c : cases) {
    ServerOptions options;
    options.config.device = Defaults();
    options.config.device.port = "from-fpinit";
    std::string error;
    const bool ok = ParseServerOptions(c.args, options, error);
    const std::string expected = !c.result.empty() ? c.result : "cannot read the configuration file " + c.args[1];
    EXPECT_EQ(ok ? Summary(options.config.registrators) : error, expected) << c.args[1];
  }
  // The -p form alone keeps one registrator, taken from the device options.
  ServerOptions options;
  std::string error;
  ASSERT_TRUE(ParseServerOptions({"-p", "ttyUSB3"}, options, error)) << error;
  EXPECT_TRUE(options.config.registrators.empty());
  EXPECT_EQ(options.config.device.port, "ttyUSB3");
  fs::remove_all(dir);
}

#ifdef KOVRIX_SERVER_PROGRAM
// The program refuses a wrong file with one line naming the file and the line, and serves nothing.
TEST(RegistratorsConfig, TheProgramRefusesAWrongFileInOneLine) {
  const fs::path file = fs::temp_directory_path() / ("kovrix-regconf-" + std::to_string(::getpid()) + ".conf");
  std::ofstream(file) << "[registrator]\nid = a\nport = /dev/null\nspeed = 9600 baud\n";
  FILE* out = ::popen((std::string(KOVRIX_SERVER_PROGRAM) + " --config " + file.string() + " 2>&1").c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, out)) text += buf;
  const int status = ::pclose(out);
  fs::remove(file);
  EXPECT_EQ(WEXITSTATUS(status), kExitUsage);
  EXPECT_EQ(text, "kovrix-server: " + file.string() + ":4: speed '9600 baud' is not a line speed (" + kSpeeds + ")\n");
}
#endif

// The turn of a registrator, given up when it does not come in time, is skipped by those after it.
TEST(TurnQueueTest, AWaiterThatGivesUpIsSkipped) {
  TurnQueue q;
  std::atomic<int> order{0};
  std::atomic<int> lateGot{-1};
  std::thread late;
  {
    const TurnQueue::Turn first(q);
    {
      const TurnQueue::Turn busy(q, std::chrono::milliseconds(0));
      EXPECT_FALSE(busy.held());
    }
    late = std::thread([&] {
      const TurnQueue::Turn t(q);
      lateGot = ++order;
    });
    const TurnQueue::Turn timed(q, std::chrono::milliseconds(20));
    EXPECT_FALSE(timed.held());
    ++order;
  }
  // Leaving the scope passed the turn over the places given up, to the thread waiting behind them.
  late.join();
  EXPECT_EQ(lateGot, 2);
  const TurnQueue::Turn after(q, std::chrono::milliseconds(0));
  EXPECT_TRUE(after.held());
}

// --- two registrators served at once ----------------------------------------------------------

class TwoRegistrators : public test::ServedSimulator {
 protected:
  void SetUp() override {
    ServedSimulator::SetUp();
    ASSERT_TRUE(simB.start());
    simB.withDevice([](sim::Registrator& r) { return r.state().serial = "B0000002"; });
    Shut();
    config.registrators = {{"a", config.device}, {"b", config.device}};
    config.registrators[1].device.port = simB.slavePath();
    Serve();
  }
  void TearDown() override {
    ServedSimulator::TearDown();
    simB.stop();
  }
  static std::string TapeOf(sim::DeviceServer& s) {
    std::string text;
    for (const std::string& line : s.tape()) text += Cp1251ToUtf8(line) + "\n";
    return text;
  }
  /// The fiscal receipts opened on a simulator.
  static int Receipts(sim::DeviceServer& s) {
    int n = 0;
    for (const auto& e : s.journal().Entries()) n += e.command == 0x63;
    return n;
  }

  sim::DeviceServer simB;
};

// A receipt for each registrator prints on its own tape only; the paths without an id are the
// first registrator's.
TEST_F(TwoRegistrators, EachReceiptPrintsOnItsOwnRegistrator) {
  ASSERT_EQ(Post("/v1/registrators/b/receipts", kTwoItems).status, 200);
  EXPECT_EQ(Receipts(sim), 0);
  EXPECT_EQ(Receipts(simB), 1);
  EXPECT_NE(TapeOf(simB).find("Хліб"), std::string::npos);
  EXPECT_EQ(TapeOf(sim).find("Хліб"), std::string::npos);

  ASSERT_EQ(Post("/v1/receipts", kTwoItems).status, 200);
  ASSERT_EQ(Post("/v1/registrators/a/non-fiscal", R"({"lines":["Тільки A"]})").status, 200);
  EXPECT_EQ(Receipts(sim), 1);
  EXPECT_EQ(Receipts(simB), 1);
  EXPECT_NE(TapeOf(sim).find("Тільки A"), std::string::npos);
  EXPECT_EQ(TapeOf(simB).find("Тільки A"), std::string::npos);

  EXPECT_EQ(Get("/v1/registrators/b/device").body.value("serial", ""), "B0000002");
  EXPECT_EQ(Get("/v1/device").body, Get("/v1/registrators/a/device").body);
}

// A registrator that stays silent holds up its own requests only: the other one answers meanwhile.
TEST_F(TwoRegistrators, ASilentRegistratorDoesNotHoldUpTheOther) {
  Shut();
  config.linkTiming.silencePasses = 40;  // 1.2 s of silence before a request to b gives up
  Serve();
  simB.faults().SilenceAfter(0x80, 1, 1500);
  std::atomic<bool> bDone{false};
  int bStatus = 0;
  std::thread slow([&] {
    bStatus = Get("/v1/registrators/b/device").status;
    bDone = true;
  });
  // Wait until b's request is at its registrator.
  for (int i = 0; i < 200 && simB.journal().Size() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = std::chrono::steady_clock::now();
  const Result a = Post("/v1/registrators/a/receipts", kTwoItems);
  const std::int64_t aMs = MsSince(start);
  EXPECT_FALSE(bDone) << "a's receipt waited for b's silence";
  slow.join();
  EXPECT_EQ(a.status, 200) << a.body.dump();
  EXPECT_LT(aMs, 1000);
  EXPECT_EQ(bStatus, 504);
}

// Two requests to one registrator at the same time take turns: one receipt is whole on the line
// before the next one opens.
TEST_F(TwoRegistrators, RequestsToOneRegistratorTakeTurns) {
  std::vector<std::thread> clients;
  std::atomic<int> ok{0};
  for (int i = 0; i < 3; ++i) {
    clients.emplace_back([&] { ok += Post("/v1/registrators/b/receipts", kTwoItems).status == 200; });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok, 3);
  std::string opens;
  for (const auto& e : simB.journal().Entries()) {
    if (e.command == 0x63) opens += "(";
    if (e.command == 0x65) opens += ")";
  }
  EXPECT_EQ(opens, "()()()");
  EXPECT_EQ(sim.journal().Size(), 0u);
}

// The list reads each registrator's state; a silent one is listed as not connected after a short
// bounded read, not after its link's full silence and repeats.
TEST_F(TwoRegistrators, TheListTellsEachOnesState) {
  Shut();
  config.linkTiming.silencePasses = 200;  // 6 s of silence per exchange for the receipts
  config.registrators[1].device.repeats = 3;
  Serve();
  // A receipt left open on a, and b silent.
  ASSERT_EQ(Post("/v1/registrators/a/commands", R"({"command":"63","data":"482916;1;1;0;"})").status, 200);
  simB.faults().SilenceAfter(0x80, 1, 5000);
  const auto start = std::chrono::steady_clock::now();
  const Result list = Get("/v1/registrators");
  EXPECT_LT(MsSince(start), 2500);
  ASSERT_EQ(list.status, 200);
  const json& regs = list.body["registrators"];
  ASSERT_EQ(regs.size(), 2u);
  const std::string serialA = sim.withDevice([](sim::Registrator& r) { return r.state().serial; });
  EXPECT_EQ(regs[0]["id"], "a");
  EXPECT_EQ(regs[0]["port"], sim.slavePath());
  EXPECT_EQ(regs[0]["connected"], true);
  EXPECT_EQ(regs[0]["busy"], false);
  EXPECT_EQ(regs[0]["serial"], serialA);
  EXPECT_FALSE(regs[0].value("model", "").empty());
  EXPECT_EQ(regs[0]["receiptOpen"], true);
  EXPECT_EQ(regs[1]["id"], "b");
  EXPECT_EQ(regs[1]["connected"], false);
  EXPECT_FALSE(regs[1].contains("serial"));
  EXPECT_EQ(regs[1]["message"], "the registrator does not answer");

  ASSERT_EQ(Post("/v1/registrators/a/receipts/open/annul", "").status, 200);
  EXPECT_EQ(Get("/v1/registrators").body["registrators"][0]["receiptOpen"], false);
}

// Detection probes each configured port in its registrator's turn; a registrator serving a request
// is reported busy and its port is left alone.
TEST_F(TwoRegistrators, DetectionProbesOnlyThePortsNotInUse) {
  Shut();
  config.linkTiming.silencePasses = 40;  // 1.2 s of silence before a request to b gives up
  Serve();
  simB.faults().SilenceAfter(0x80, 1, 1500);
  std::thread slow([&] { Get("/v1/registrators/b/device"); });
  for (int i = 0; i < 200 && simB.journal().Size() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const Result busy = Get("/v1/registrators/detect");
  slow.join();
  ASSERT_EQ(busy.status, 200) << busy.body.dump();
  const json& ports = busy.body["ports"];
  ASSERT_EQ(ports.size(), 2u);
  const std::string serialA = sim.withDevice([](sim::Registrator& r) { return r.state().serial; });
  EXPECT_EQ(ports[0]["id"], "a");
  EXPECT_EQ(ports[0]["port"], sim.slavePath());
  EXPECT_EQ(ports[0]["state"], "found");
  EXPECT_EQ(ports[0]["serial"], serialA);
  EXPECT_EQ(ports[1]["id"], "b");
  EXPECT_EQ(ports[1]["state"], "busy");
  EXPECT_EQ(simB.journal().Size(), 1u);  // b's own request only: no probe

  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // b hears again
  const Result idle = Get("/v1/registrators/detect");
  ASSERT_EQ(idle.status, 200);
  EXPECT_EQ(idle.body["ports"][1]["state"], "found") << idle.body.dump();
  EXPECT_EQ(idle.body["ports"][1]["serial"], "B0000002");
  // The service's own requests go on after the probe.
  EXPECT_EQ(Post("/v1/registrators/b/receipts", kTwoItems).status, 200);
}

// Every rule of the paths without an id holds under /v1/registrators/{id} too, and an unknown id is
// a 404 that sends nothing.
TEST_F(TwoRegistrators, UnknownIdsAndTheRulesOfTheNewPaths) {
  for (const char* path : {"/v1/registrators/c/device", "/v1/registrators/detect/device", "/v1/registrators//device"}) {
    const Result r = Get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_TRUE(r.body.contains("message")) << path;
  }
  const Result post = Post("/v1/registrators/c/receipts", kTwoItems);
  EXPECT_EQ(post.status, 404);
  EXPECT_EQ(post.body["message"], "no registrator has the id 'c'; GET /v1/registrators lists them");
  EXPECT_EQ(Post("/v1/registrators/b/receipts", "{}", {{"Origin", "http://evil.example"}}).status, 403);
  httplib::Client c("127.0.0.1", http->port());
  auto wrongMethod = c.Get("/v1/registrators/b/receipts");
  ASSERT_TRUE(wrongMethod);
  EXPECT_EQ(wrongMethod->status, 405);
  EXPECT_EQ(wrongMethod->get_header_value("Allow"), "POST");
  auto form = c.Post("/v1/registrators/b/cash", R"({"amount":"5.00"})", "text/plain");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 415);
  EXPECT_EQ(sim.journal().Size() + simB.journal().Size(), 0u);

  Shut();
  config.token = "s3cret";
  config.allowedOrigins = {"http://pos.local"};
  Serve();
  EXPECT_EQ(Get("/v1/registrators/b/device").status, 401);
  EXPECT_EQ(Get("/v1/registrators").status, 401);
  EXPECT_EQ(Get("/v1/registrators/b/device", {{"Authorization", "Bearer s3cret"}}).status, 200);
  httplib::Client pre("127.0.0.1", http->port());
  auto preflight = pre.Options("/v1/registrators/b/receipts", {{"Origin", "http://pos.local"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"), "POST");
}

// Each registrator keeps its own Idempotency-Key answers: one key on two registrators is two
// requests, and the first registrator's answer is found by either of its paths.
TEST_F(TwoRegistrators, IdempotencyKeysArePerRegistrator) {
  const httplib::Headers key{{"Idempotency-Key", "order-1"}};
  ASSERT_EQ(Post("/v1/registrators/a/receipts", kTwoItems, key).status, 200);
  const Result b = Post("/v1/registrators/b/receipts", kTwoItems, key);
  EXPECT_EQ(b.status, 200);
  EXPECT_EQ(b.replayed, "");
  EXPECT_EQ(Post("/v1/receipts", kTwoItems, key).replayed, "true");
  EXPECT_EQ(Post("/v1/registrators/b/receipts", kTwoItems, key).replayed, "true");
  EXPECT_EQ(Receipts(sim), 1);
  EXPECT_EQ(Receipts(simB), 1);
  EXPECT_TRUE(fs::is_directory(dir + "/answers/a"));
  EXPECT_TRUE(fs::is_directory(dir + "/answers/b"));
}

}  // namespace
}  // namespace kovrix::server
