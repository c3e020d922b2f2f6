// The team database's own promises beyond the record-store contract: who may change what,
// several connections at once, its schema, what a user sees when connecting fails, and the
// command-line options that name it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/ServerOptions.h"
#include "server/ServerRecordStore.h"
#include "tests/support/TestServerDatabase.h"

namespace {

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
    static std::string Bytes(IRecordStore& s, const std::string& sysid) {
        std::string bytes;
        int64_t v = 0;
        return s.Read(sysid, bytes, v) == StoreError::None ? bytes : "<none>";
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
