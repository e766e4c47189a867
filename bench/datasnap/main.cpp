// datasnap_bench: the server's "it holds" figures, each measured side by side with its yardstick in the same
// run, against the real headless program started as a separate process:
//   calls      EchoString round trips per second over 1, 16, 64 and 256 authenticated connections, against a
//              minimal echo server (same loopback, thread per connection, the same bytes)
//   rows       AS_GetRecords of a large result, whole and in packets of 1,000, decoded by the client, against
//              a plain fetch of the same statement through our Firebird layer
//   sessions   the server's memory per idle authenticated session (module and attachment), the time from TCP
//              connect to the first answered call, and the memory after the sessions have ended
//   sustained  a million calls from 64 connections: memory at the end against after the first 10,000
// The server account's password comes from BENCH_SERVER_PASSWORD, the database account's from
// BENCH_DB_PASSWORD; neither is printed.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/ServerMethodsUnit1.h"
#include "bench_process.h"
#include "bench_socket.h"
#include "datapacket/binary_reader.h"
#include "datasnap/client/datasnap_client.h"
#include "datasnap/wire/json_value.h"
#include "echo_server.h"
#include "firebird/connection.h"
#include "firebird/dataset.h"

namespace brevant::bench {
namespace {

using Clock = std::chrono::steady_clock;
using datasnap::client::DataSnapClient;
namespace dp = datapacket;

// Only the first AS_GetRecords request carries this option, together with the statement;
// fetchThroughServer keeps the metadata of that first packet to decode the packets that follow.
constexpr std::int32_t kMetadataOption = 1;
// The text EchoString is asked to return. Each answer is compared with it, and the captured
// request and reply bytes that both servers are measured with depend on it.
constexpr std::u16string_view kPayload = u"Brevant DataSnap";

// Defaults, which run() overrides from the command line; the two passwords come only from the
// environment.
struct Options {
  std::string server;
  std::uint16_t port = 211;
  std::uint16_t echoPort = 21100;
  std::string user;
  std::string password;
  std::string database;  // the location the server's settings name
  std::string dbUser = "SYSDBA";
  std::string dbPassword;
  pid_t firebirdPid = 0;
  std::string workDir = "/tmp";
  std::string out;
  // The figures run in this order, each starting its own server process.
  std::vector<std::string> figures{"calls", "rows", "sessions", "sustained"};
  int reps = 5;
  double seconds = 3.0;
  std::vector<int> levels{1, 16, 64, 256};
  int sessions = 1000;
  std::int64_t sustainedCalls = 1'000'000;
  int sustainedConnections = 64;
  std::string provider = "Prov_SQLD_VendAno";
  std::string sql =
      "select p.id_pedido, cast(substring(c.nome from 1 for 50) as varchar(50)) as nome, p.valor_pedido, "
      "p.data_vencimento, c.data_up from pedidos p left join clientes c on c.id_cliente = p.id_cliente";
};

// One row of the markdown table, each column already formatted as text.
struct Line {
  std::string figure;
  std::string ours;
  std::string limit;
  std::string ratio;
  std::string goal;
  std::string met;
};

// table and details are filled by the bench functions in the order they run, and markdown() prints
// them.
std::vector<Line> table;
std::vector<std::string> details;

// Keeps the text for the report and echoes it to stderr as progress.
void note(const std::string& text) {
  details.push_back(text);
  std::cerr << "  " << text << std::endl;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Rounds to a whole number and groups its digits in threes. first is the length of the leading
// group: for 1234567 there are 7 digits, so first = 1 and commas go before indexes 1 and 4, giving
// "1,234,567". For 123456, first = 3 and the result is "123,456".
std::string grouped(double value) {
  const long long rounded = std::llround(value);
  std::string digits = std::to_string(rounded < 0 ? -rounded : rounded);
  std::string out = rounded < 0 ? "-" : "";
  const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (i - first) % 3 == 0 && i >= first) out += ',';
    out += digits[i];
  }
  return out;
}

// Takes its own copy, so the caller's order is kept for the per-repetition notes. An empty list
// gives 0. An even count averages the two middle values: {1, 3, 5, 7} gives 4.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::u16string wide(std::string_view ascii) { return datasnap::asciiToUtf16(ascii); }

// The absolute path of the running binary, so benchCalls can start this same program in
// echo-server mode.
std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// --- the server program ---------------------------------------------------------------------------------

struct Server {
  // Blocks until the server's port accepts connections, 30 seconds at most; the ChildProcess
  // member stops the server when the Server goes out of scope at the end of each bench function.
  explicit Server(const Options& options)
      : process({options.server}, options.workDir + "/brevant-datasnap.log") {
    waitForListener(options.port, process);
  }
  ProcessFigures figures() { return readProcess(process.pid()); }
  ChildProcess process;
};

// An authenticated connection as a Delphi client makes it: handshake, connect, GetDatabase, then the first
// EchoString (which creates the session's module and its Firebird attachment).
struct Session {
  // Owns the FdChannel that the client was given.
  std::unique_ptr<DataSnapClient> client;
  // Non-owning: points into the channel the client owns, so it is valid only while client is set.
  // It gives the raw descriptor for replay and switches recording on and off.
  FdChannel* channel = nullptr;

  int fd() const { return channel->fd(); }
  void close() {
    // Destroying the client also destroys the FdChannel, whose destructor closes the socket.
    if (client) client->disconnect();
    client.reset();
  }
};

Session openSession(const Options& options) {
  // The raw pointer is taken before the channel is moved into the client.
  auto channel = std::make_unique<FdChannel>(connectLoopback(options.port));
  Session session;
  session.channel = channel.get();
  session.client = std::make_unique<DataSnapClient>(std::move(channel));
  session.client->handshake();
  session.client->connect({wide(options.user), wide(options.password)});
  session.client->getDatabase();
  // A wrong echo stops the benchmark instead of measuring a broken session.
  if (session.client->echoString(kPayload) != kPayload) throw std::runtime_error("EchoString answered wrongly");
  return session;
}

// The exact bytes of one EchoString call and its reply, on a session as openSession leaves it.
struct CallBytes {
  Bytes request;
  Bytes reply;
};

// Records one call and its reply, and switches recording off before anything else can happen. That
// keeps the channel from holding pointers to local vectors once they are gone, and keeps later
// calls from appending to them.
CallBytes captureCall(Session& session) {
  CallBytes call;
  session.channel->record(&call.request, &call.reply);
  const std::u16string echoed = session.client->echoString(kPayload);
  session.channel->record(nullptr, nullptr);
  if (echoed != kPayload) throw std::runtime_error("EchoString answered wrongly");
  // A second call must look the same, or raw replay would not be the same conversation.
  CallBytes again;
  session.channel->record(&again.request, &again.reply);
  session.client->echoString(kPayload);
  session.channel->record(nullptr, nullptr);
  // Load checks every reply against the captured one, so a reply that varied from call to call
  // would fail it.
  if (again.request != call.request || again.reply != call.reply) {
    throw std::runtime_error("two EchoString calls of one session differ in their bytes");
  }
  return call;
}

// One thread per connection sends the call's request and reads its reply, over and over, from a common
// start until `stop` says so or `budget` calls (if any) have been made. Returns calls per second.
struct LoadResult {
  std::int64_t calls = 0;
  double seconds = 0;
  // With no elapsed time the rate is reported as 0 instead of dividing by zero.
  double perSecond() const { return seconds > 0 ? static_cast<double>(calls) / seconds : 0; }
};

// Replays the captured bytes straight on each descriptor, bypassing DataSnapClient, so our server
// and the echo server receive the same bytes. It keeps references to fds and call, which must
// outlive finish(). Each object is meant for one start() and one finish(), since stop_ is never
// reset.
class Load {
 public:
  Load(const std::vector<int>& fds, const CallBytes& call, std::int64_t budget = 0)
      : fds_(fds), call_(call), budget_(budget) {}

  void start() {
    // Every thread checks in through ready_ before the clock starts, so thread creation is not
    // part of the measured time.
    for (const int fd : fds_) threads_.emplace_back([this, fd] { run(fd); });
    while (ready_.load() < static_cast<int>(fds_.size())) std::this_thread::yield();
    // started_ is set before go_ releases the threads, so no call can begin before the start time.
    started_ = Clock::now();
    go_.store(true);
  }
  LoadResult finish() {
    // Each thread finishes the round trip it is in, so every counted call has been answered.
    stop_.store(true);
    for (auto& thread : threads_) thread.join();
    threads_.clear();
    if (failed_.load()) throw std::runtime_error("a reply differed from the captured one, or a connection ended");
    // Answered calls over the time from the common start to the last thread's end.
    return {completed_.load(), std::chrono::duration<double>(ended_ - started_).count()};
  }
  // A relaxed read, used only to poll progress while the load runs.
  std::int64_t completed() const { return completed_.load(std::memory_order_relaxed); }

  static LoadResult forSeconds(const std::vector<int>& fds, const CallBytes& call, double seconds) {
    Load load(fds, call);
    load.start();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return load.finish();
  }

 private:
  void run(int fd) {
    Bytes reply(call_.reply.size());
    ready_.fetch_add(1);
    while (!go_.load()) std::this_thread::yield();
    while (!stop_.load(std::memory_order_relaxed)) {
      // issued_ is shared by all threads, and fetch_add returns the count before it. With a budget
      // of 3, the claims that see 0, 1 and 2 proceed and any later claim breaks, so exactly the
      // budget is issued.
      if (budget_ > 0 && issued_.fetch_add(1, std::memory_order_relaxed) >= budget_) break;
      // A failed send, a stream that ends early, or any byte differing from the captured reply
      // marks the run as failed; finish() then throws.
      if (!sendAll(fd, call_.request) || !receiveExactly(fd, reply) || reply != call_.reply) {
        failed_.store(true);
        break;
      }
      completed_.fetch_add(1, std::memory_order_relaxed);
    }
    // ended_ is the latest end time of all threads. It is updated under the mutex because a
    // time_point is not atomic.
    const auto now = Clock::now();
    std::lock_guard lock(endMutex_);
    if (now > ended_) ended_ = now;
  }

  const std::vector<int>& fds_;
  const CallBytes& call_;
  const std::int64_t budget_;
  std::vector<std::thread> threads_;
  std::atomic<int> ready_{0};
  std::atomic<bool> go_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::atomic<std::int64_t> issued_{0};
  std::atomic<std::int64_t> completed_{0};
  Clock::time_point started_;
  std::mutex endMutex_;
  Clock::time_point ended_;
};

// Truncates any earlier file. The stream state is checked after writing, so both a failed open and
// a failed write raise.
void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Reads the whole file as bytes, with no newline translation.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A missed goal is shown in bold in the markdown table.
std::string yesNo(bool met) { return met ? "yes" : "**no**"; }

// --- 1. calls ---------------------------------------------------------------------------------------------

void benchCalls(const Options& options) {
  std::cerr << "calls: EchoString round trips against the echo server" << std::endl;
  // Our server lives for this whole function and is stopped when server goes out of scope.
  Server server(options);
  CallBytes call;
  {
    // The capture session is closed before the levels start, so it does not add a connection to
    // the first level's count.
    Session capture = openSession(options);
    call = captureCall(capture);
    capture.close();
  }
  note("calls: one EchoString request is " + std::to_string(call.request.size()) + " bytes, its reply " +
       std::to_string(call.reply.size()) + " bytes (captured from our server, replayed to both)");
  const std::string requestPath = options.workDir + "/echo-request.bin";
  const std::string replyPath = options.workDir + "/echo-reply.bin";
  writeFile(requestPath, call.request);
  writeFile(replyPath, call.reply);
  // The echo server is this same binary in echo-server mode, in its own process as our server is.
  // It reads the request size and reply bytes from the files written just above.
  ChildProcess echo({selfPath(), "echo-server", std::to_string(options.echoPort), requestPath, replyPath},
                    options.workDir + "/echo-server.log");
  waitForListener(options.echoPort, echo);

  // Each level opens fresh connections: authenticated DataSnap sessions to our server, and plain
  // TCP connections to the echo server.
  for (const int level : options.levels) {
    std::vector<Session> sessions;
    std::vector<int> ourFds;
    std::vector<int> echoFds;
    for (int i = 0; i < level; ++i) {
      sessions.push_back(openSession(options));
      ourFds.push_back(sessions.back().fd());
      echoFds.push_back(connectLoopback(options.echoPort));
    }
    // The warm-up results are discarded.
    Load::forSeconds(ourFds, call, 0.5);  // warm-up
    Load::forSeconds(echoFds, call, 0.5);
    // Each repetition measures both back to back, in alternating order, and the figure is the median of the
    // repetitions' ratios: on a shared machine the load of others drifts, and it drifts for both alike.
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    for (int r = 0; r < options.reps; ++r) {
      if (r % 2 == 0) {
        ours.push_back(Load::forSeconds(ourFds, call, options.seconds).perSecond());
        theirs.push_back(Load::forSeconds(echoFds, call, options.seconds).perSecond());
      } else {
        theirs.push_back(Load::forSeconds(echoFds, call, options.seconds).perSecond());
        ours.push_back(Load::forSeconds(ourFds, call, options.seconds).perSecond());
      }
      // Each ratio comes from one back-to-back pair, so drift between repetitions cancels out
      // inside it.
      ratios.push_back(ours.back() / theirs.back());
    }
    const double o = median(ours);
    const double e = median(theirs);
    // For example, ratios 0.90, 0.85, 0.95, 0.88 and 0.92 give a median of 0.90, which meets the
    // goal of at least 0.80.
    const double ratio = median(ratios);
    std::ostringstream runs;
    for (std::size_t r = 0; r < ours.size(); ++r) {
      runs << (r ? ", " : "") << grouped(ours[r]) << "/" << grouped(theirs[r]) << " (" << fixed(ratios[r], 2) << ")";
    }
    note("calls, " + std::to_string(level) + " connection(s), ours/echo per repetition (calls/s): " + runs.str());
    table.push_back({"1. Calls, " + std::to_string(level) + (level == 1 ? " connection" : " connections"),
                     grouped(o) + " calls/s", "echo server " + grouped(e) + " calls/s", fixed(ratio, 2), ">= 0.80",
                     yesNo(ratio >= 0.8)});
    std::cerr << "  " << level << ": " << grouped(o) << " vs " << grouped(e) << std::endl;
    // Both sides' connections are closed at the end of each level, so the next level starts
    // without them.
    for (auto& session : sessions) session.close();
    for (const int fd : echoFds) ::close(fd);
  }
  // The echo server is stopped here; our server is stopped when server goes out of scope.
  echo.stop();
}

// --- 2. rows ----------------------------------------------------------------------------------------------

// Where both fetches leave a sum of what they visited, so that no decoding is skipped as unused.
volatile std::uint64_t valuesSeen = 0;

// Touches each decoded value, of the packets' model and of our Firebird layer alike.
struct ValueSink {
  // Only needs to depend on the decoded values, so that decoding cannot be skipped; its number has
  // no meaning.
  std::uint64_t sum = 0;
  void operator()(const firebird::Null&) { sum += 1; }
  void operator()(const std::string& text) { sum += text.size(); }
  void operator()(const std::u16string& text) { sum += text.size(); }
  void operator()(const dp::Bytes& bytes) { sum += bytes.size(); }
  void operator()(const dp::RawValue& raw) { sum += raw.bytes.size(); }
  void operator()(const dp::NestedRows& nested) { sum += nested.rows.size(); }
  // Any other type, such as numbers and dates, adds the first byte of its in-memory
  // representation. memcpy reads the bytes without regard to the type.
  template <typename T>
  void operator()(const T& value) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    sum += bytes[0];
  }
};

struct FetchOutcome {
  std::int64_t rows = 0;
  double seconds = 0;
  // Kept for the notes only; the ratios use the total seconds.
  double decodeSeconds = 0;  // of which the client's reading of the packets
};

// With packetRecords = -1 the whole result comes in one reply. With a positive count, packets are
// asked for until a reply holds fewer rows than asked.
FetchOutcome fetchThroughServer(Session& session, const Options& options, std::int32_t packetRecords) {
  const auto start = Clock::now();
  ValueSink sink;
  std::optional<dp::Metadata> metadata;
  std::int64_t rows = 0;
  double decodeSeconds = 0;
  bool first = true;
  for (;;) {
    // Only the first request carries the metadata option and the statement; later requests send 0
    // and empty command text to the same provider.
    const auto reply = session.client->getRecords(wide(options.provider), packetRecords, first ? kMetadataOption : 0,
                                                  first ? wide(options.sql) : u"", datasnap::Variant(),
                                                  datasnap::Variant());
    if (!reply.packet.isByteArray()) throw std::runtime_error("the server sent no data packet");
    // Every value of every row is decoded and visited, one row at a time, as the plain fetch visits its
    // batches: the client keeps no model of a million rows that the plain fetch would not keep either.
    const auto decodeStart = Clock::now();
    std::int64_t packetRows = 0;
    // The first packet is decoded without metadata, and the later ones with the metadata kept from
    // the first. Rows arrive through the callback one at a time and are not kept.
    const dp::DataPacket packet = dp::readDataPacketRows(
        reply.packet.asArray().packed, metadata ? &*metadata : nullptr, [&](dp::Row&& row) {
          ++packetRows;
          for (const dp::Cell& cell : row.cells) {
            if (cell.hasValue()) std::visit(sink, cell.value);
          }
        });
    decodeSeconds += secondsSince(decodeStart);
    if (first) metadata = packet.metadata;
    rows += packetRows;
    first = false;
    // The whole fetch (-1) stops after one reply. For 2,500 rows in packets of 1,000, the replies
    // hold 1,000, 1,000 and 500 rows, and the short third one ends the loop. For exactly 2,000
    // rows, a third reply with 0 rows ends it.
    if (packetRecords < 0 || reply.recsOut < packetRecords) break;
  }
  // Storing into the volatile makes the sum an observable result, so the visits cannot be
  // optimized away.
  valuesSeen = sink.sum;
  return {rows, secondsSince(start), decodeSeconds};
}

// The module's connection template from the app, with the database and account from the options.
// The plain fetch and the attachment measurement therefore use the template the server's modules
// are built from.
settings::ConnectionParams moduleConnection(const Options& options) {
  settings::ConnectionParams params = app::TServerMethods1::conexaoTemplate();
  params.setValue("Database", options.database);
  params.setValue("User_Name", options.dbUser);
  params.setValue("Password", options.dbPassword);
  return params;
}

FetchOutcome plainFetch(const Options& options) {
  firebird::Connection connection(moduleConnection(options));
  connection.open();
  // Opening the attachment is not timed, because the server session already holds its own
  // attachment.
  const auto start = Clock::now();
  firebird::Dataset dataset(connection);
  dataset.setCommandText(options.sql);
  dataset.open();
  std::int64_t rows = 0;
  ValueSink sink;
  while (!dataset.eof()) {
    // Batches of 1,000 rows, matching the server's packet size.
    const std::vector<firebird::Row> batch = dataset.fetch(1000);
    for (const firebird::Row& row : batch) {
      for (const firebird::Value& value : row) std::visit(sink, value);
    }
    rows += static_cast<std::int64_t>(batch.size());
  }
  dataset.close();
  valuesSeen = sink.sum;
  // There are no packets to decode on this path, so decodeSeconds stays 0.
  return {rows, secondsSince(start), 0};
}

void benchRows(const Options& options) {
  std::cerr << "rows: AS_GetRecords against a plain fetch" << std::endl;
  Server server(options);
  Session session = openSession(options);
  std::vector<double> whole;
  std::vector<double> packets;
  std::vector<double> plain;
  std::int64_t expected = -1;
  std::int64_t peakKb = 0;
  // Each repetition runs the plain fetch, the whole fetch and the packets back to back in that
  // order.
  for (int r = 0; r < options.reps; ++r) {
    const FetchOutcome p = plainFetch(options);
    const FetchOutcome w = fetchThroughServer(session, options, -1);
    // RSS is sampled right after the whole fetch, and the highest value over all repetitions is
    // kept.
    peakKb = std::max(peakKb, server.figures().rssKb);
    const FetchOutcome k = fetchThroughServer(session, options, 1000);
    // The first plain count becomes the expected one, and all three fetches of every repetition
    // must match it.
    if (expected < 0) expected = p.rows;
    if (p.rows != expected || w.rows != expected || k.rows != expected) {
      throw std::runtime_error("row counts differ: plain " + std::to_string(p.rows) + ", whole " +
                               std::to_string(w.rows) + ", packets " + std::to_string(k.rows));
    }
    plain.push_back(p.seconds);
    whole.push_back(w.seconds);
    packets.push_back(k.seconds);
    note("rows, repetition " + std::to_string(r + 1) + ": plain " + fixed(p.seconds, 2) + " s, whole " +
         fixed(w.seconds, 2) + " s (decoding " + fixed(w.decodeSeconds, 2) + " s), packets of 1,000 " +
         fixed(k.seconds, 2) + " s (decoding " + fixed(k.decodeSeconds, 2) + " s)");
  }
  session.close();
  const double p = median(plain);
  const double rows = static_cast<double>(expected);
  note("rows: " + grouped(rows) + " rows of (integer, varchar(50), double, date, timestamp) through " +
       options.provider + "; server RSS after a whole fetch " + grouped(static_cast<double>(peakKb)) + " KB");
  // As for the calls: the median of the repetitions' ratios (each repetition runs the three back to back).
  const auto line = [&](const std::string& name, const std::vector<double>& times) {
    std::vector<double> ratios;
    for (std::size_t r = 0; r < times.size(); ++r) ratios.push_back(plain[r] / times[r]);
    const double seconds = median(times);
    const double ratio = median(ratios);
    table.push_back({"2. Rows, " + name, fixed(seconds, 2) + " s (" + grouped(rows / seconds) + " rows/s)",
                     "plain fetch " + fixed(p, 2) + " s (" + grouped(rows / p) + " rows/s)", fixed(ratio, 2),
                     ">= 0.70", yesNo(ratio >= 0.7)});
  };
  line("whole (" + grouped(rows) + ")", whole);
  line("packets of 1,000", packets);
}

// --- 3. sessions ------------------------------------------------------------------------------------------

void benchSessions(const Options& options) {
  std::cerr << "sessions: " << options.sessions << " idle sessions" << std::endl;
  // What the Firebird client library itself keeps per remote attachment, in this process.
  std::vector<double> attachTimes;
  double clientKbPerAttachment = 0;
  double clientKbKept = 0;
  {
    // The growth in this process's own memory, divided by the count, gives the library's memory
    // per attachment: for example, 50,000 KB over 1,000 attachments is 50 KB each.
    const ProcessFigures before = readProcess(getpid());
    std::vector<std::unique_ptr<firebird::Connection>> attachments;
    for (int i = 0; i < options.sessions; ++i) {
      attachments.push_back(std::make_unique<firebird::Connection>(moduleConnection(options)));
      const auto start = Clock::now();
      attachments.back()->open();
      attachTimes.push_back(secondsSince(start));
    }
    const ProcessFigures after = readProcess(getpid());
    clientKbPerAttachment = static_cast<double>(after.anonKb - before.anonKb) / options.sessions;
    for (auto& attachment : attachments) attachment->close();
    attachments.clear();
    // What the library keeps once they are all closed (its own pools and caches, and the heap's).
    clientKbKept = static_cast<double>(readProcess(getpid()).anonKb - before.anonKb);
  }

  Server server(options);
  // A temporary session, closed at once.
  Session(openSession(options)).close();  // one session first, so that one-time set-up counts as the start level
  // The start figures are read after the same one-second pause as each round's end figures, so the
  // readings are taken alike.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const ProcessFigures start = server.figures();
  // A pid of 0 means none was given; the zeroed figures are then never reported.
  const ProcessFigures firebirdStart = options.firebirdPid ? readProcess(options.firebirdPid) : ProcessFigures{};

  // Two rounds: memory that one round leaves behind and the next one does not add to is the allocator's
  // keeping; memory that grows with every round is a leak.
  std::vector<double> firstCall;
  ProcessFigures full;
  ProcessFigures firebirdFull;
  std::vector<ProcessFigures> ends;
  // Only round 0 records the first-call times and the figures with all sessions open; both rounds
  // record their end figures.
  for (int round = 0; round < 2; ++round) {
    std::vector<Session> sessions;
    for (int i = 0; i < options.sessions; ++i) {
      const auto begin = Clock::now();
      sessions.push_back(openSession(options));
      if (round == 0) firstCall.push_back(secondsSince(begin));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (round == 0) {
      full = server.figures();
      if (options.firebirdPid) firebirdFull = readProcess(options.firebirdPid);
    }
    for (auto& session : sessions) session.close();
    sessions.clear();
    // The worker threads end as their connections go; wait for them.
    for (int i = 0; i < 300 && server.figures().threads > start.threads; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // ends[0] is after the first round and ends[1] after the second.
    ends.push_back(server.figures());
  }
  const ProcessFigures end = ends.back();
  // Where the memory that stayed lives, for whoever looks into it.
  {
    std::ifstream smaps("/proc/" + std::to_string(server.process.pid()) + "/smaps");
    // Copies the server's memory map to the work directory.
    std::ofstream(options.workDir + "/server-smaps-after-sessions.log", std::ios::trunc) << smaps.rdbuf();
  }
  const double n = options.sessions;
  const auto kb = [](std::int64_t value) { return grouped(static_cast<double>(value)) + " KB"; };
  const auto both = [&](const ProcessFigures& f) {
    return kb(f.anonKb) + " own (" + kb(f.rssKb) + " resident) / " + std::to_string(f.threads) + " threads";
  };
  // For example, 80,000 KB more own memory with 1,000 sessions gives 80 KB per session.
  const double perSession = static_cast<double>(full.anonKb - start.anonKb) / n;
  const double perSessionResident = static_cast<double>(full.rssKb - start.rssKb) / n;
  // Each session's module holds an attachment from the same client library, so the library's share
  // measured above is taken off.
  const double own = perSession - clientKbPerAttachment;
  note("sessions: server memory idle " + both(start) + "; with " + std::to_string(options.sessions) + " sessions " +
       both(full) + "; after they ended " + both(ends[0]) + "; after a second round of as many " + both(end));
  note("sessions: per session " + fixed(perSession, 1) + " KB own memory (RssAnon), " + fixed(perSessionResident, 1) +
       " KB resident (VmRSS, with the code pages the sessions touched)");
  note("sessions: the Firebird client library keeps " + fixed(clientKbPerAttachment, 1) +
       " KB per remote attachment (measured in this process with " + std::to_string(options.sessions) +
       " plain attachments), and " + grouped(clientKbKept) + " KB once they are all closed again");
  if (options.firebirdPid) {
    note("sessions: the Firebird server process grew by " +
         fixed(static_cast<double>(firebirdFull.rssKb - firebirdStart.rssKb) / n, 1) +
         " KB per attachment (not ours; for reference)");
  }
  std::vector<double> sorted = firstCall;
  std::sort(sorted.begin(), sorted.end());
  // The index is rounded down from 0.99 × (count − 1): with 1,000 sessions it is 989.
  const double p99 = sorted[static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
  note("sessions: TCP connect to first answered call: median " + fixed(median(firstCall) * 1000, 2) + " ms, 99th " +
       fixed(p99 * 1000, 2) + " ms; plain attachment: median " + fixed(median(attachTimes) * 1000, 2) + " ms");

  table.push_back({"3. Sessions, server memory per session (" + grouped(n) + " sessions)", fixed(perSession, 1) + " KB",
                   "-", "-", "(for reference)", "-"});
  // The goal is less than 256 KB of own memory per session; the ratio is own memory over 256.
  table.push_back({"3. Sessions, own memory per session (client library's attachment aside)", fixed(own, 1) + " KB",
                   "256 KB", fixed(own / 256.0, 2), "< 1.00", yesNo(own < 256.0)});
  // Back to the start level: what stays once they have ended, against what they took; and a second round of
  // as many must not add to it (what grows with every round is a leak; what does not is the allocator's and
  // the client library's caches).
  const double took = static_cast<double>(full.anonKb - start.anonKb);
  const double kept = static_cast<double>(end.anonKb - start.anonKb);
  const double added = static_cast<double>(end.anonKb - ends[0].anonKb);
  // The client library keeps memory of its own once its attachments are closed (measured above, in this
  // process); that part is the attachments', not the server's.
  const double keptOwn = std::max(0.0, kept - clientKbKept);
  table.push_back({"3. Sessions, memory kept after they ended (client library's own aside)",
                   grouped(keptOwn) + " KB (" + grouped(kept) + " KB above the start level " + kb(start.anonKb) +
                       ", the library keeps " + grouped(clientKbKept) + " KB)",
                   "what they took: " + grouped(took) + " KB", fixed(keptOwn / took, 3), "<= 0.05",
                   yesNo(keptOwn / took <= 0.05)});
  table.push_back({"3. Sessions, memory added by a second round", grouped(added) + " KB",
                   "what they took: " + grouped(took) + " KB", fixed(added / took, 3), "<= 0.01",
                   yesNo(added / took <= 0.01)});
  const double connect = median(firstCall);
  table.push_back({"3. Sessions, TCP connect to first answered call (median)", fixed(connect * 1000, 2) + " ms",
                   "plain attachment " + fixed(median(attachTimes) * 1000, 2) + " ms",
                   fixed(median(attachTimes) / connect, 2), "(for reference)", "-"});
}

// --- 4. sustained load ------------------------------------------------------------------------------------

void benchSustained(const Options& options) {
  std::cerr << "sustained: " << options.sustainedCalls << " calls from " << options.sustainedConnections
            << " connections" << std::endl;
  Server server(options);
  std::vector<Session> sessions;
  std::vector<int> fds;
  CallBytes call;
  // All sessions are opened before the load starts, so no session set-up falls inside the measured
  // calls.
  for (int i = 0; i < options.sustainedConnections; ++i) {
    sessions.push_back(openSession(options));
    fds.push_back(sessions.back().fd());
  }
  // The bytes captured on the first session are replayed on every connection; if any connection
  // gets a different reply, finish() throws.
  call = captureCall(sessions.front());
  Load load(fds, call, options.sustainedCalls);
  const auto start = Clock::now();
  load.start();
  while (load.completed() < 10'000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const ProcessFigures early = server.figures();
  std::int64_t peak = early.anonKb;
  // Memory is sampled every 100 ms for the highest value seen during the load.
  while (load.completed() < options.sustainedCalls) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peak = std::max(peak, server.figures().anonKb);
  }
  const LoadResult result = load.finish();
  // Measured from before load.start(), so it includes starting the threads, unlike result.seconds.
  const double seconds = secondsSince(start);
  const ProcessFigures end = server.figures();
  for (auto& session : sessions) session.close();
  // End over early own memory; the goal is at most 1.05.
  const double ratio = static_cast<double>(end.anonKb) / static_cast<double>(early.anonKb);
  note("sustained: " + grouped(static_cast<double>(result.calls)) + " calls in " + fixed(seconds, 1) + " s (" +
       grouped(static_cast<double>(result.calls) / seconds) + " calls/s); own memory (RssAnon) after 10,000 calls " +
       grouped(static_cast<double>(early.anonKb)) + " KB, highest seen " + grouped(static_cast<double>(peak)) +
       " KB, at the end " + grouped(static_cast<double>(end.anonKb)) + " KB; resident (VmRSS) " +
       grouped(static_cast<double>(early.rssKb)) + " KB then " + grouped(static_cast<double>(end.rssKb)) + " KB; " +
       std::to_string(end.threads) + " threads");
  table.push_back({"4. Sustained, memory after " + grouped(static_cast<double>(options.sustainedCalls)) +
                       " calls (" + std::to_string(options.sustainedConnections) + " connections)",
                   grouped(static_cast<double>(end.anonKb)) + " KB",
                   "after 10,000: " + grouped(static_cast<double>(early.anonKb)) + " KB", fixed(ratio, 3), "<= 1.05",
                   yesNo(ratio <= 1.05)});
}

// The table first, then every note as a bullet, in the order they were made.
std::string markdown() {
  std::ostringstream out;
  out << "| figure | ours | limit | ratio | goal | met? |\n|---|---|---|---|---|---|\n";
  for (const Line& line : table) {
    out << "| " << line.figure << " | " << line.ours << " | " << line.limit << " | " << line.ratio << " | "
        << line.goal << " | " << line.met << " |\n";
  }
  out << "\nMeasurements:\n\n";
  for (const std::string& detail : details) out << "- " << detail << "\n";
  return out.str();
}

int run(int argc, char** argv) {
  // Checked before any option parsing, so the child started by benchCalls never reaches the CLI;
  // runEchoServer never returns.
  if (argc == 5 && std::string(argv[1]) == "echo-server") {
    const Bytes request = readFile(argv[3]);
    const Bytes reply = readFile(argv[4]);
    runEchoServer(static_cast<std::uint16_t>(std::stoi(argv[2])), request.size(), reply);
  }
  Options options;
  CLI::App cli("The server's benchmark figures, each against its yardstick.", "datasnap_bench");
  cli.add_option("--server", options.server, "the brevant-datasnap program")->required();
  cli.add_option("--port", options.port, "the port it listens on")->capture_default_str();
  cli.add_option("--echo-port", options.echoPort, "a free port for the echo server")->capture_default_str();
  cli.add_option("--user", options.user, "the server account (password: BENCH_SERVER_PASSWORD)")->required();
  cli.add_option("--database", options.database, "the database location the server is set up with")->required();
  cli.add_option("--db-user", options.dbUser, "the database account (password: BENCH_DB_PASSWORD)")
      ->capture_default_str();
  cli.add_option("--firebird-pid", options.firebirdPid, "the Firebird server process, for reference figures");
  cli.add_option("--work-dir", options.workDir, "where logs and captured bytes go")->capture_default_str();
  cli.add_option("--out", options.out, "also write the table and the measurements here (markdown)");
  // A comma-separated list that replaces the default list.
  cli.add_option("--figures", options.figures, "calls, rows, sessions, sustained")->delimiter(',');
  cli.add_option("--reps", options.reps, "repetitions (medians are reported)")->capture_default_str();
  cli.add_option("--seconds", options.seconds, "seconds per calls measurement")->capture_default_str();
  cli.add_option("--levels", options.levels, "connection counts for the calls figure")->delimiter(',');
  cli.add_option("--sessions", options.sessions, "idle sessions")->capture_default_str();
  cli.add_option("--sustained-calls", options.sustainedCalls, "calls of the sustained load")->capture_default_str();
  cli.add_option("--provider", options.provider, "the provider for the rows figure")->capture_default_str();
  cli.add_option("--sql", options.sql, "the statement for the rows figure");
  // Returns from run with CLI11's exit code on a parse error or on --help.
  CLI11_PARSE(cli, argc, argv);
  // Missing variables leave the passwords empty.
  if (const char* password = std::getenv("BENCH_SERVER_PASSWORD")) options.password = password;
  if (const char* password = std::getenv("BENCH_DB_PASSWORD")) options.dbPassword = password;

  // Runs in the order given. An unknown name throws after the figures before it have run, and no
  // table is printed.
  for (const std::string& figure : options.figures) {
    if (figure == "calls") benchCalls(options);
    else if (figure == "rows") benchRows(options);
    else if (figure == "sessions") benchSessions(options);
    else if (figure == "sustained") benchSustained(options);
    else throw std::runtime_error("unknown figure " + figure);
  }
  const std::string text = markdown();
  std::cout << text;
  // The same text is also written to the file, when one is given.
  if (!options.out.empty()) {
    std::ofstream out(options.out, std::ios::trunc);
    out << text;
  }
  return 0;
}

}  // namespace
}  // namespace brevant::bench

// Any std::exception becomes a message and exit code 1. Catching it unwinds the stack, so the
// ChildProcess destructors still stop the spawned servers.
int main(int argc, char** argv) {
  try {
    return brevant::bench::run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "datasnap_bench: " << error.what() << std::endl;
    return 1;
  }
}
