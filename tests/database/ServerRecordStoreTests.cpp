// The team database's own promises beyond the record-store contract: who may change what,
// several connections at once, its schema, what a user sees when connecting fails, and the
// command-line options that name it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "database/OutboxStore.h"
#include "server/ServerOptions.h"
#include "server/ServerRecordStore.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/PrivateCluster.h"
#include "tests/support/TestServerDatabase.h"

namespace {

std::string Bytes(IRecordStore& s, const std::string& sysid) {
    std::string bytes;
    int64_t v = 0;
    return s.Read(sysid, bytes, v) == StoreError::None ? bytes : "<none>";
}

class ServerStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(db.Made()); }
    // A store connected as user (empty: the administrator).
    std::unique_ptr<CServerRecordStore> Open(const std::string& user = std::string()) {
        auto s = std::make_unique<CServerRecordStore>();
        const StoreError e = s->Open(db.Conninfo(user));
        EXPECT_EQ(e, StoreError::None) << s->Describe(e);
        return s;
    }
    CTestServerDatabase db;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(ServerStore, AReaderWritesNothingAndAWriterChangesOnlyWhatItStored) {
    db.Role("quillon_test_reader", "quillon_reader");
    db.Role("quillon_test_writer1", "quillon_writer");
    db.Role("quillon_test_writer2", "quillon_writer");
    auto reader = Open("quillon_test_reader");
    auto w1 = Open("quillon_test_writer1");
    auto w2 = Open("quillon_test_writer2");
    int64_t v = 0, v1 = 0;
    EXPECT_EQ(reader->Insert("R", "r", v), StoreError::Denied);
    ASSERT_EQ(w1->Insert("ONE", "by w1", v1), StoreError::None);
    ASSERT_EQ(w1->Commit(), StoreError::None);

    EXPECT_EQ(reader->Replace("ONE", v1, "reader", v), StoreError::Denied);
    EXPECT_EQ(w2->Replace("one", v1, "by w2", v), StoreError::Denied);
    EXPECT_TRUE(Contains(w2->Describe(StoreError::Denied), "quillon_test_writer1"));
    EXPECT_EQ(w2->Delete("ONE", v1), StoreError::Denied);
    EXPECT_EQ(w2->Commit(), StoreError::None);
    EXPECT_EQ(Bytes(*reader, "ONE"), "by w1");
    // Who stored it and when is the server's to say, whatever a client sends.
    CPgConnection raw;
    std::string error;
    ASSERT_TRUE(ConnectWaiting(db.Conninfo("quillon_test_writer2"), 15000, raw, error));
    EXPECT_FALSE(raw.Exec("INSERT INTO records (sysid, bytes, stored_by) VALUES ($1, $2, $3)",
                          {PgParam::Text("FORGED"), PgParam::Bytes("x"),
                           PgParam::Text("quillon_test_writer1")})
                     .Ok());
    EXPECT_FALSE(raw.Exec("UPDATE records SET stored_by = current_user").Ok());
    EXPECT_FALSE(raw.Exec("UPDATE records SET version = 1").Ok());

    ASSERT_EQ(w1->Replace("ONE", v1, "again by w1", v), StoreError::None);
    ASSERT_EQ(w1->Commit(), StoreError::None);
    EXPECT_EQ(Bytes(*w2, "ONE"), "again by w1");
    ASSERT_EQ(w1->Delete("ONE", v), StoreError::None);
    ASSERT_EQ(w1->Commit(), StoreError::None);
    EXPECT_EQ(Bytes(*reader, "ONE"), "<none>");
}

TEST_F(ServerStore, TwoConnectionsInsertingOneIdentifierEndWithOneRecordAndOneExists) {
    auto a = Open();
    auto b = Open();
    int64_t v = 0;
    ASSERT_EQ(b->Insert("B-FIRST", "b", v), StoreError::None);
    ASSERT_EQ(a->Insert("Race", "a", v), StoreError::None);  // not committed yet
    StoreError lost = StoreError::None;
    std::thread other([&] {
        int64_t w = 0;
        lost = b->Insert("RACE", "b", w);  // waits for a's transaction
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(a->Commit(), StoreError::None);
    other.join();
    EXPECT_EQ(lost, StoreError::Exists);
    // The lost insert took nothing of b's batch with it.
    ASSERT_EQ(b->Commit(), StoreError::None);
    auto c = Open();
    std::vector<StoredRecord> rows;
    ASSERT_EQ(c->List(rows), StoreError::None);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Bytes(*c, "race"), "a");
    EXPECT_EQ(Bytes(*c, "B-FIRST"), "b");
}

TEST_F(ServerStore, AChangeMadeByAnotherConnectionMakesTheVersionReadStale) {
    auto a = Open();
    auto b = Open();
    int64_t v = 0, read = 0, newer = 0;
    ASSERT_EQ(a->Insert("BOX", "one", v), StoreError::None);
    ASSERT_EQ(a->Commit(), StoreError::None);
    std::string bytes;
    ASSERT_EQ(a->Read("BOX", bytes, read), StoreError::None);
    ASSERT_EQ(b->Replace("box", read, "two", newer), StoreError::None);
    ASSERT_EQ(b->Commit(), StoreError::None);
    EXPECT_EQ(a->Replace("BOX", read, "three", v), StoreError::Conflict);
    EXPECT_EQ(a->Delete("BOX", read), StoreError::Conflict);
    ASSERT_EQ(a->Commit(), StoreError::None);
    EXPECT_EQ(Bytes(*b, "BOX"), "two");
    // Deleted and stored again by another: the old version still does not fit.
    ASSERT_EQ(b->Delete("BOX", newer), StoreError::None);
    ASSERT_EQ(b->Insert("BOX", "four", v), StoreError::None);
    ASSERT_EQ(b->Commit(), StoreError::None);
    EXPECT_EQ(a->Replace("BOX", newer, "five", v), StoreError::Conflict);
    EXPECT_EQ(a->Replace("BOX", read, "five", v), StoreError::Conflict);
}

TEST_F(ServerStore, AStatementFailingInABatchKeepsTheBatchAndChangesNothing) {
    auto s = Open();
    int64_t v = 0, kept = 0;
    ASSERT_EQ(s->Insert("KEEP", "k", kept), StoreError::None);
    ASSERT_EQ(s->Commit(), StoreError::None);
    ASSERT_EQ(s->Insert("NEW1", "1", v), StoreError::None);
    EXPECT_EQ(s->Insert("keep", "dup", v), StoreError::Exists);
    EXPECT_EQ(s->Insert(std::string(32, 'x'), "long", v), StoreError::IO);
    EXPECT_TRUE(Contains(s->Describe(StoreError::IO), "1 to 31 bytes"));
    EXPECT_EQ(s->Insert("BAD\xff", "utf", v), StoreError::IO);
    EXPECT_EQ(s->Insert(std::string("N\0L", 3), "nul", v), StoreError::IO);
    // A statement the server cancels (another connection holds the row) leaves the batch too.
    CPgConnection holder = db.Admin();
    ASSERT_TRUE(holder.Exec("BEGIN").Ok());
    ASSERT_TRUE(
        holder.Exec("SELECT 1 FROM records WHERE folded = $1 FOR UPDATE", {PgParam::Text("keep")})
            .Ok());
    ASSERT_EQ(s->SetStatementTimeout(300), StoreError::None);
    EXPECT_EQ(s->Replace("KEEP", kept, "blocked", v), StoreError::Busy);
    ASSERT_TRUE(holder.Exec("ROLLBACK").Ok());
    ASSERT_EQ(s->Replace("KEEP", kept, "changed", v), StoreError::None);
    ASSERT_EQ(s->Insert("NEW2", "2", v), StoreError::None);
    ASSERT_EQ(s->Commit(), StoreError::None);
    auto other = Open();
    std::vector<StoredRecord> rows;
    ASSERT_EQ(other->List(rows), StoreError::None);
    std::vector<std::string> names;
    for (const StoredRecord& r : rows) names.push_back(r.sysid);
    EXPECT_EQ(names, (std::vector<std::string>{"KEEP", "NEW1", "NEW2"}));
    EXPECT_EQ(Bytes(*other, "KEEP"), "changed");
}

TEST_F(ServerStore, AMissingNewerOrOlderSchemaIsSaidAndNeverMadeUnasked) {
    CTestServerDatabase empty(false);
    ASSERT_TRUE(empty.Made());
    CServerRecordStore s;
    EXPECT_EQ(s.Open(empty.Conninfo()), StoreError::NotFound);
    EXPECT_EQ(s.Schema().state, SchemaState::Missing);
    EXPECT_TRUE(Contains(s.Describe(StoreError::NotFound), "Error 1030"));
    EXPECT_EQ(CheckServerSchema(empty.Admin()).state, SchemaState::Missing);  // still missing

    std::string message;
    EXPECT_TRUE(InitServer(empty.Conninfo(), message)) << message;
    EXPECT_EQ(s.Open(empty.Conninfo()), StoreError::None);
    EXPECT_TRUE(InitServer(empty.Conninfo(), message)) << "a second time changes nothing";

    CPgConnection admin = db.Admin();
    ASSERT_TRUE(admin.Exec("UPDATE quillon_schema SET version = $1", {PgParam::Int(99)}).Ok());
    EXPECT_EQ(s.Open(db.Conninfo()), StoreError::NotOurs);
    EXPECT_EQ(s.Schema().state, SchemaState::Newer);
    EXPECT_TRUE(Contains(s.Describe(StoreError::NotOurs), "Error 1031"));
    EXPECT_FALSE(InitServer(db.Conninfo(), message));
    EXPECT_TRUE(Contains(message, "Error 1031")) << message;
    EXPECT_EQ(CheckServerSchema(admin).version, 99) << "left as it was";

    ASSERT_TRUE(admin.Exec("UPDATE quillon_schema SET version = $1", {PgParam::Int(0)}).Ok());
    EXPECT_EQ(s.Open(db.Conninfo()), StoreError::NotOurs);
    EXPECT_EQ(s.Schema().state, SchemaState::Older);
    EXPECT_TRUE(InitServer(db.Conninfo(), message)) << message;
    EXPECT_EQ(s.Open(db.Conninfo()), StoreError::None);

    // A database of version 1, whose server told no one of changes, with a record in it:
    // refused as older (Error 1032), upgraded in place by --init-server, the record kept.
    int64_t v = 0;
    ASSERT_EQ(s.Insert("KEPT", "kept bytes", v), StoreError::None);
    ASSERT_EQ(s.Commit(), StoreError::None);
    ASSERT_TRUE(admin
                    .RunScript("DROP TRIGGER records_notify ON records;"
                               " DROP FUNCTION records_notify();"
                               " UPDATE quillon_schema SET version = 1")
                    .Ok());
    EXPECT_EQ(s.Open(db.Conninfo()), StoreError::NotOurs);
    EXPECT_EQ(s.Schema().state, SchemaState::Older);
    EXPECT_TRUE(Contains(s.Describe(StoreError::NotOurs), "Error 1032"));
    EXPECT_TRUE(InitServer(db.Conninfo(), message)) << message;
    EXPECT_EQ(CheckServerSchema(admin).version, ServerSchemaVersion());
    ASSERT_EQ(s.Open(db.Conninfo()), StoreError::None);
    EXPECT_EQ(Bytes(s, "KEPT"), "kept bytes");

    // Now the server tells a listening connection of every change a plain client commits,
    // in order, with the row's version; the listener's own changes are not told back.
    ASSERT_EQ(s.Listen(), StoreError::None);
    ASSERT_TRUE(admin
                    .RunScript("BEGIN; INSERT INTO records (sysid, bytes) VALUES ('Plain 1', 'x');"
                               " UPDATE records SET bytes = 'y' WHERE sysid = 'KEPT';"
                               " DELETE FROM records WHERE sysid = 'Plain 1'; COMMIT")
                    .Ok());
    ASSERT_EQ(s.Insert("OWN", "mine", v), StoreError::None);
    ASSERT_EQ(s.Commit(), StoreError::None);
    std::vector<CServerRecordStore::Change> heard, more;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (heard.size() < 3 && std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(s.TakeChanges(more), StoreError::None);
        heard.insert(heard.end(), more.begin(), more.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].sysid, "Plain 1");
    EXPECT_FALSE(heard[0].removed);
    EXPECT_EQ(heard[1].sysid, "KEPT");
    EXPECT_FALSE(heard[1].removed);
    std::string bytes;
    ASSERT_EQ(s.Read("KEPT", bytes, v), StoreError::None);
    EXPECT_EQ(heard[1].version, v);
    EXPECT_EQ(heard[2].sysid, "Plain 1");
    EXPECT_TRUE(heard[2].removed);
    EXPECT_EQ(heard[2].version, heard[0].version);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(s.TakeChanges(more), StoreError::None);
    EXPECT_TRUE(more.empty()) << "the listener's own insert is not told back";
}

TEST_F(ServerStore, BadConnectionsAreSaidClearlyAndNeverShowThePassword) {
    CServerRecordStore s;
    StoreError e = s.Open(db.Conninfo("quillon_password", "wrong-horse-battery"));
    EXPECT_EQ(e, StoreError::Denied);
    EXPECT_TRUE(Contains(s.Describe(e), "password authentication failed")) << s.Describe(e);
    EXPECT_FALSE(Contains(s.Describe(e), "wrong-horse-battery"));
    std::string message;
    EXPECT_FALSE(InitServer(db.Conninfo("quillon_password", "wrong-horse-battery"), message));
    EXPECT_TRUE(Contains(message, "Error 1035")) << message;
    EXPECT_FALSE(Contains(message, "wrong-horse-battery"));

    for (const std::string& uri : {std::string("postgresql://u:sekrit-pw@host:notaport/db"),
                                   std::string("postgresql://u:sekrit-pw@/db?nosuchoption=1"),
                                   std::string("host=/nowhere password=sekrit-pw dbname")}) {
        e = s.Open(uri);
        EXPECT_NE(e, StoreError::None) << uri;
        EXPECT_FALSE(Contains(s.Describe(e), "sekrit-pw")) << s.Describe(e);
        EXPECT_FALSE(InitServer(uri, message));
        EXPECT_TRUE(Contains(message, "Error 1035")) << message;
        EXPECT_FALSE(Contains(message, "sekrit-pw")) << message;
    }
    // A server that is not there: said, not waited for.
    e = s.Open("host=/nonexistent-socket-folder dbname=x");
    EXPECT_EQ(e, StoreError::Disconnected);
    EXPECT_TRUE(Contains(s.Describe(e), "nonexistent-socket-folder")) << s.Describe(e);
    // The right password works.
    db.Role("quillon_password", "quillon_reader");
    EXPECT_EQ(s.Open(db.Conninfo("quillon_password", "right-password")), StoreError::None);
}

namespace {

// One writer process: stores count records in batches of batch, some under identifiers every
// writer uses, and writes what each insert answered ("<StoreError as a number> <sysid>", a
// batch's inserts counting only once its commit said None) to its report file.
[[noreturn]] void RunWriter(const std::string& conninfo, int writer, int count, int batch,
                            const std::string& report) {
    std::ofstream out(report);
    CServerRecordStore store;
    if (store.Open(conninfo) != StoreError::None) {
        out << "open " << store.Describe(StoreError::Disconnected) << "\n";
        _exit(2);
    }
    std::vector<std::pair<StoreError, std::string>> pending;
    for (int i = 0; i < count; ++i) {
        const std::string sysid = i % 10 == 0
                                      ? "SHARED-" + std::to_string(i / 10)
                                      : "W" + std::to_string(writer) + "-" + std::to_string(i);
        int64_t v = 0;
        pending.emplace_back(store.Insert(sysid, "by " + std::to_string(writer), v), sysid);
        if (pending.size() == static_cast<size_t>(batch) || i + 1 == count) {
            const StoreError committed = store.Commit();
            for (const auto& [e, id] : pending)
                out << static_cast<int>(e == StoreError::None ? committed : e) << " " << id << "\n";
            pending.clear();
        }
    }
    out.flush();
    _exit(out ? 0 : 3);
}

}  // namespace

TEST_F(ServerStore, EightWriterProcessesLoseNothingAndEveryDuplicateIsReported) {
    constexpr int kWriters = 8, kEach = 500, kBatch = 25;
    CScratchDir dir;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) RunWriter(db.Conninfo(), w, kEach, kBatch, dir / std::to_string(w));
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::map<std::string, std::string> stored;  // sysid -> the bytes its writer stored
    std::map<std::string, int> duplicates;
    for (int w = 0; w < kWriters; ++w) {
        std::ifstream in(dir / std::to_string(w));
        int kind = 0;
        std::string sysid;
        int lines = 0;
        while (in >> kind >> sysid) {
            ++lines;
            if (kind == static_cast<int>(StoreError::None)) {
                EXPECT_TRUE(stored.emplace(sysid, "by " + std::to_string(w)).second)
                    << sysid << " stored twice";
            } else if (kind == static_cast<int>(StoreError::Exists)) {
                ++duplicates[sysid];
            } else {
                ADD_FAILURE() << "writer " << w << ": " << StoreErrorText(StoreError(kind)) << " "
                              << sysid;
            }
        }
        EXPECT_EQ(lines, kEach) << "writer " << w;
    }
    auto reader = Open();
    std::vector<StoredRecord> rows;
    ASSERT_EQ(reader->List(rows), StoreError::None);
    EXPECT_EQ(rows.size(), stored.size()) << "nothing more, nothing less than was committed";
    for (const auto& [sysid, bytes] : stored) EXPECT_EQ(Bytes(*reader, sysid), bytes) << sysid;
    for (const auto& [sysid, n] : duplicates) {
        EXPECT_EQ(n, kWriters - 1) << sysid;
        EXPECT_TRUE(stored.count(sysid)) << sysid << " reported as a duplicate of nothing";
    }
    EXPECT_EQ(duplicates.size(), static_cast<size_t>(kEach / 10));
}

TEST_F(ServerStore, AWriterKilledInATransactionLosesNothingItCommitted) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CServerRecordStore s;
        int64_t v = 0;
        bool ok = s.Open(db.Conninfo()) == StoreError::None;
        for (int i = 0; i < 10; ++i)
            ok = ok && s.Insert("K" + std::to_string(i), "k", v) == StoreError::None;
        ok = ok && s.Commit() == StoreError::None;
        for (int i = 10; i < 20; ++i)
            ok = ok && s.Insert("K" + std::to_string(i), "k", v) == StoreError::None;
        const char c = ok ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
        ::pause();
        _exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_EQ(c, 'y');
    auto s = Open();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Bytes(*s, "K" + std::to_string(i)), "k") << i;
    for (int i = 10; i < 20; ++i) EXPECT_EQ(Bytes(*s, "K" + std::to_string(i)), "<none>") << i;
    // The dead writer's transaction holds nothing back.
    int64_t v = 0;
    ASSERT_EQ(s->SetStatementTimeout(5000), StoreError::None);
    EXPECT_EQ(s->Insert("K10", "again", v), StoreError::None);
    EXPECT_EQ(s->Commit(), StoreError::None);
}

TEST(ServerStopped, MidSessionIsAMessageAndLosesNothingCommitted) {
    PrivateCluster cluster;
    ASSERT_TRUE(cluster.Started());
    const std::string conninfo = cluster.Conninfo();
    std::string message;
    ASSERT_TRUE(InitServer(conninfo, message)) << message;
    CServerRecordStore s;
    ASSERT_EQ(s.Open(conninfo), StoreError::None) << s.Describe(StoreError::None);
    int64_t v = 0;
    ASSERT_EQ(s.Insert("KEPT", "kept", v), StoreError::None);
    ASSERT_EQ(s.Commit(), StoreError::None);
    ASSERT_EQ(s.Insert("LOST", "lost", v), StoreError::None);
    cluster.Crash();

    const StoreError e = s.Commit();
    EXPECT_EQ(e, StoreError::Disconnected);
    EXPECT_FALSE(s.Describe(e).empty());
    EXPECT_EQ(s.Insert("AFTER", "after", v), StoreError::Disconnected);
    std::vector<StoredRecord> rows;
    EXPECT_EQ(s.List(rows), StoreError::Disconnected);

    ASSERT_TRUE(cluster.Restart());
    CServerRecordStore again;
    ASSERT_EQ(again.Open(conninfo), StoreError::None);
    EXPECT_EQ(Bytes(again, "KEPT"), "kept");
    EXPECT_EQ(Bytes(again, "LOST"), "<none>");
}

TEST(ServerStopped, ChangesWaitInTheOutboxOnDiskAndAreStoredOnceAfterReconnecting) {
    PrivateCluster cluster;
    ASSERT_TRUE(cluster.Started());
    const std::string conninfo = cluster.Conninfo();
    std::string message;
    ASSERT_TRUE(InitServer(conninfo, message)) << message;
    auto connect = [&] {
        auto s = std::make_unique<CServerRecordStore>();
        EXPECT_EQ(s->Open(conninfo), StoreError::None);
        return s;
    };
    const std::string box = cluster.Scratch("outbox.kqd");
    int64_t v = 0, mineV = 0, theirsV = 0, goneV = 0;
    {
        COutboxStore out(connect());
        ASSERT_TRUE(out.OpenOutbox(box)) << out.LastError();
        // Connected: stored at once, and nothing stays in the outbox.
        ASSERT_EQ(out.Insert("MINE", "mine 1", mineV), StoreError::None);
        ASSERT_EQ(out.Insert("THEIRS", "theirs 1", theirsV), StoreError::None);
        ASSERT_EQ(out.Insert("GONE", "gone", goneV), StoreError::None);
        ASSERT_EQ(out.Commit(), StoreError::None);
        EXPECT_EQ(out.Waiting(), 0);

        // Lost mid-batch: the batch and everything after it is done, on disk.
        ASSERT_EQ(out.Insert("NEW1", "new 1", v), StoreError::None);
        cluster.Crash();
        ASSERT_EQ(out.Insert("NEW2", "new 2", v), StoreError::None);
        EXPECT_TRUE(out.Offline());
        ASSERT_EQ(out.Replace("MINE", mineV, "mine 2", v), StoreError::None);
        ASSERT_EQ(out.Replace("THEIRS", theirsV, "theirs mine", v), StoreError::None);
        ASSERT_EQ(out.Commit(), StoreError::None);
        // Changed again while waiting: one change, the last bytes.
        ASSERT_EQ(out.Replace("MINE", v, "mine 3", v), StoreError::None);
        ASSERT_EQ(out.Delete("GONE", goneV), StoreError::None);
        ASSERT_EQ(out.Insert("BRIEF", "brief", v), StoreError::None);
        ASSERT_EQ(out.Commit(), StoreError::None);
        ASSERT_EQ(out.Delete("BRIEF", v), StoreError::None);  // never reached the server
        ASSERT_EQ(out.Commit(), StoreError::None);
        std::string bytes;
        EXPECT_EQ(out.Read("NEW2", bytes, v), StoreError::None);
        EXPECT_EQ(bytes, "new 2");
        std::vector<StoredRecord> rows;
        EXPECT_EQ(out.List(rows), StoreError::Disconnected);
        EXPECT_FALSE(out.Describe(StoreError::Disconnected).empty());
    }  // the program ends (or is killed): nothing of it is in memory any more

    ASSERT_TRUE(cluster.Restart());
    {
        // Another program changed THEIRS meanwhile; NEW2 reached the server before a kill
        // could take it out of the outbox.
        auto other = connect();
        ASSERT_EQ(other->Replace("THEIRS", theirsV, "theirs 2", v), StoreError::None);
        ASSERT_EQ(other->Insert("NEW2", "new 2", v), StoreError::None);
        ASSERT_EQ(other->Commit(), StoreError::None);
    }
    COutboxStore next(connect());
    ASSERT_TRUE(next.OpenOutbox(box));
    EXPECT_EQ(next.Waiting(), 5);  // NEW1, NEW2, MINE, THEIRS, GONE
    std::vector<RecordBytes> waiting = next.WaitingRecords();
    ASSERT_EQ(waiting.size(), 4u);  // the delete is no record to export
    EXPECT_EQ(waiting[0].sysid, "NEW1");
    std::vector<COutboxStore::Refused> refused;
    int stored = 0;
    ASSERT_EQ(next.Flush(refused, stored), StoreError::None);
    EXPECT_EQ(stored, 4);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].sysid, "THEIRS");
    EXPECT_EQ(refused[0].error, StoreError::Conflict);
    EXPECT_EQ(next.Waiting(), 0);
    // Once each: a second flush, or a third start, stores nothing again.
    ASSERT_EQ(next.Flush(refused, stored), StoreError::None);
    EXPECT_EQ(stored, 0);
    COutboxStore third(connect());
    ASSERT_TRUE(third.OpenOutbox(box));
    EXPECT_EQ(third.Waiting(), 0);

    auto check = connect();
    EXPECT_EQ(Bytes(*check, "NEW1"), "new 1");
    EXPECT_EQ(Bytes(*check, "NEW2"), "new 2");
    EXPECT_EQ(Bytes(*check, "MINE"), "mine 3");
    EXPECT_EQ(Bytes(*check, "THEIRS"), "theirs 2");
    EXPECT_EQ(Bytes(*check, "GONE"), "<none>");
    EXPECT_EQ(Bytes(*check, "BRIEF"), "<none>");
    std::vector<StoredRecord> rows;
    ASSERT_EQ(check->List(rows), StoreError::None);
    EXPECT_EQ(rows.size(), 4u);
}

TEST(ServerOptions, AreTakenOffTheCommandLineWithTheirValueAndNothingElse) {
    std::vector<std::string> args = {
        "-A:out.kqx", "--server",      "postgresql://a-b@%2Ftmp/db?x=-P",
        "-P",         "--init-server", "file-1.kqx"};
    ServerOptions o = TakeServerOptions(args);
    EXPECT_TRUE(o.server);
    EXPECT_TRUE(o.initServer);
    EXPECT_EQ(o.conninfo, "postgresql://a-b@%2Ftmp/db?x=-P");
    EXPECT_EQ(args, (std::vector<std::string>{"-A:out.kqx", "-P", "file-1.kqx"}));
    EXPECT_TRUE(o.error.empty());

    args = {"--server=host=/tmp dbname=x", "-L"};
    o = TakeServerOptions(args);
    EXPECT_EQ(o.conninfo, "host=/tmp dbname=x");
    EXPECT_FALSE(o.initServer);
    EXPECT_EQ(args, std::vector<std::string>{"-L"});

    args = {"-P", "--server"};
    o = TakeServerOptions(args);
    EXPECT_FALSE(o.server);
    EXPECT_TRUE(Contains(o.error, "Error 1039"));
    EXPECT_EQ(args, std::vector<std::string>{"-P"});

    EXPECT_TRUE(Contains(PasswordWarning("postgresql://u:pw@host/db"), "Warning 1034"));
    EXPECT_TRUE(Contains(PasswordWarning("host=h password=pw"), "Warning 1034"));
    EXPECT_EQ(PasswordWarning("postgresql://u@host/db"), "");
}
