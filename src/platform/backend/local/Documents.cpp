// The documents of the embedded backend: typed JSON rows, reads, writes and batches in one
// transaction, and queries over the indexes of the options where one serves, else a scan.
#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/backend/local/Core.h"
#include "platform/backend/local/DocumentCodec.h"
#include "platform/backend/local/DocumentSql.h"
#include "platform/core/Log.h"

namespace quarvel::local {

namespace {

// The decoded fields of a stored document, parsed on first use (lists often read only ids). The
// stored text is either owned or a view into the rows of the query that read it.
class StoredFields final : public FieldSource {
 public:
  explicit StoredFields(std::string encoded) : owned_(std::move(encoded)), encoded_(owned_) {}
  explicit StoredFields(std::string_view view, std::nullptr_t) : encoded_(view) {}
  StoredFields(const StoredFields&) = delete;
  StoredFields& operator=(const StoredFields&) = delete;

  const FieldMap& Fields() const override {
    std::call_once(once_, [this] {
      Result<FieldMap> decoded = DecodeFields(encoded_);
      if (decoded.Ok()) {
        fields_ = std::move(decoded).Value();
      } else {
        Log::Error("{}", decoded.GetError().message);
      }
    });
    return fields_;
  }

 private:
  mutable std::once_flag once_;
  const std::string owned_;
  const std::string_view encoded_;
  mutable FieldMap fields_;
};

// The scanning connection could not be opened (a busy or damaged file).
Error ScanUnavailable(const Error& error) {
  return BackendError(error.code == SQLITE_BUSY ? DocumentError::Unavailable : DocumentError::Internal,
                      "open a reading connection: " + error.message);
}

// The rows one query read: their stored texts in a few large chunks and their field sources,
// shared by every snapshot of the result, so a long list costs few allocations per row.
class QueryRows {
 public:
  // A field source for `data`, alive as long as any snapshot of these rows.
  static std::shared_ptr<const FieldSource> Add(const std::shared_ptr<QueryRows>& rows, std::string_view data) {
    rows->sources_.emplace_back(rows->Keep(data), nullptr);
    return std::shared_ptr<const FieldSource>(rows, &rows->sources_.back());
  }

 private:
  // Chunks start small (most results are short) and double up to a ceiling.
  static constexpr std::size_t kFirstChunkBytes = 4 * 1024;
  static constexpr std::size_t kMaxChunkBytes = 256 * 1024;

  std::string_view Keep(std::string_view data) {
    if (data.size() > kMaxChunkBytes / 4) {
      large_.emplace_back(data);
      return large_.back();
    }
    if (chunks_.empty() || chunkUsed_ + data.size() > chunkSize_) {
      chunkSize_ = chunks_.empty() ? kFirstChunkBytes : std::min(chunkSize_ * 2, kMaxChunkBytes);
      if (chunkSize_ < data.size()) chunkSize_ = kMaxChunkBytes;
      // Left uninitialised: every byte handed out is written first.
      chunks_.emplace_back(new char[chunkSize_]);
      chunkUsed_ = 0;
    }
    char* at = chunks_.back().get() + chunkUsed_;
    std::copy(data.begin(), data.end(), at);
    chunkUsed_ += data.size();
    return {at, data.size()};
  }

  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t chunkSize_ = 0;
  std::size_t chunkUsed_ = 0;
  std::deque<std::string> large_;
  std::deque<StoredFields> sources_;
};

DocumentSnapshot StoredSnapshot(const std::shared_ptr<QueryRows>& rows, const ResourcePath& collection,
                                std::string_view id, std::string_view data) {
  std::vector<std::string> segments;
  segments.reserve(collection.Segments().size() + 1);
  segments = collection.Segments();
  segments.emplace_back(id);
  return DocumentSnapshot(ResourcePath(std::move(segments)), QueryRows::Add(rows, data));
}

class LocalDocuments final : public DocumentStore, public CollectionGroupFieldReader {
 public:
  explicit LocalDocuments(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Task<DocumentSnapshot> GetDocument(const ResourcePath& path) override {
    if (terminated_) return Terminated<DocumentSnapshot>();
    return core_->RunNowOrQueue<DocumentSnapshot>([core = core_, path]() -> Result<DocumentSnapshot> {
      if (!core->IsUsable()) return Unavailable(*core);
      sqlite::Use use = core->Db().Bound(kGetDocument, path.Parent().ToString(), path.LastSegment());
      if (!use) return DbError(core->Db(), "read");
      const int rc = use->Step();
      if (rc == SQLITE_ROW) return DocumentSnapshot(path, std::make_shared<StoredFields>(std::string(use->Text(0))));
      if (rc == SQLITE_DONE) return DocumentSnapshot(path);
      return DbError(core->Db(), "read");
    });
  }

  Task<void> SetDocument(const ResourcePath& path, FieldMap fields) override {
    return CommitBatch({Write{Write::Kind::Set, path, std::move(fields), {}}});
  }
  Task<void> UpdateDocument(const ResourcePath& path, FieldUpdates updates) override {
    return CommitBatch({Write{Write::Kind::Update, path, {}, std::move(updates)}});
  }
  Task<void> DeleteDocument(const ResourcePath& path) override {
    return CommitBatch({Write{Write::Kind::Delete, path, {}, {}}});
  }

  Task<QuerySnapshot> RunQuery(const QueryDescription& query) override {
    if (terminated_) return Terminated<QuerySnapshot>();
    if (!query.collection.IsCollection()) {
      return Task<QuerySnapshot>::FromError(BackendError(DocumentError::InvalidArgument, "not a collection"));
    }
    return core_->Run<QuerySnapshot>([core = core_, query]() -> Result<QuerySnapshot> {
      if (!core->IsUsable()) return Unavailable(*core);
      return Query(*core, query);
    });
  }

  Task<QuerySnapshot> ReadCollectionGroup(const std::string& collectionId, const ResourcePath& after,
                                          std::size_t limit) override {
    if (terminated_) return Terminated<QuerySnapshot>();
    if (collectionId.empty() || collectionId.find('/') != std::string::npos || limit == 0) {
      return Task<QuerySnapshot>::FromError(
          BackendError(DocumentError::InvalidArgument, "a collection group needs a plain collection id and a limit"));
    }
    if (!after.Segments().empty() && !after.IsDocument()) {
      return Task<QuerySnapshot>::FromError(BackendError(DocumentError::InvalidArgument, "not a document path"));
    }
    return core_->Run<QuerySnapshot>([core = core_, collectionId, after, limit]() -> Result<QuerySnapshot> {
      if (!core->IsUsable()) return Unavailable(*core);
      // A group's pages walk the whole table: on the scanning connection, they do not fill the
      // main one's cache and memory map with pages that are read once.
      Error error;
      sqlite::Database* db = core->ScanDb(error);
      if (db == nullptr) return ScanUnavailable(error);
      return GroupPage(*db, collectionId, after, limit);
    });
  }

  Task<FieldPage> ReadCollectionGroupFields(const std::string& collectionId, const std::vector<FieldPath>& fields,
                                            const ResourcePath& after, std::size_t limit) override {
    if (terminated_) return Terminated<FieldPage>();
    if (collectionId.empty() || collectionId.find('/') != std::string::npos || limit == 0) {
      return Task<FieldPage>::FromError(
          BackendError(DocumentError::InvalidArgument, "a collection group needs a plain collection id and a limit"));
    }
    if (!after.Segments().empty() && !after.IsDocument()) {
      return Task<FieldPage>::FromError(BackendError(DocumentError::InvalidArgument, "not a document path"));
    }
    std::vector<std::string> paths;
    for (const auto& field : fields) {
      auto path = StoredJsonPath(field);
      if (!path) {
        return Task<FieldPage>::FromError(
            BackendError(DocumentError::InvalidArgument, "a field read cannot name " + field.ToString()));
      }
      paths.push_back(std::move(*path));
    }
    if (paths.empty()) {
      return Task<FieldPage>::FromError(BackendError(DocumentError::InvalidArgument, "a field read needs fields"));
    }
    return core_->Run<FieldPage>([core = core_, collectionId, paths, after, limit]() -> Result<FieldPage> {
      if (!core->IsUsable()) return Unavailable(*core);
      Error error;
      sqlite::Database* db = core->ScanDb(error);
      if (db == nullptr) return ScanUnavailable(error);
      return FieldsPage(*db, collectionId, paths, after, limit);
    });
  }

  Task<void> CommitBatch(std::vector<Write> writes) override {
    if (terminated_) return Terminated<void>();
    for (const auto& write : writes) {
      if (!write.path.IsDocument()) {
        return Task<void>::FromError(BackendError(DocumentError::InvalidArgument, "not a document path"));
      }
    }
    if (auto refused = RefusedWrite(core_->Options().ownedCollections, writes, core_->SignedIn())) {
      return Task<void>::FromError(std::move(*refused));
    }
    const std::size_t count = writes.size();
    auto commit = [core = core_, writes = std::move(writes)]() -> Status {
      if (!core->IsUsable()) return Unavailable(*core);
      return Commit(core->Db(), writes);
    };
    // A long batch would hold up its caller; it is left to the backend's thread.
    if (count <= kWritesRunAtOnce) return core_->RunNowOrQueue<void>(std::move(commit));
    return core_->Run<void>(std::move(commit));
  }

  Task<void> ClearPersistence() override {
    // Nothing is cached apart from the file itself, which is the store, not a cache.
    if (terminated_) return Terminated<void>();
    return core_->Run<void>([]() -> Status { return OkStatus(); });
  }

  Task<void> Terminate() override {
    terminated_ = true;
    // Ends after the work queued before it.
    return core_->Run<void>([]() -> Status { return OkStatus(); });
  }

 private:
  // The most writes of a batch that its caller may run itself (see Core::RunNowOrQueue).
  static constexpr std::size_t kWritesRunAtOnce = 16;

  template <class T>
  static Task<T> Terminated() {
    return Task<T>::FromError(
        BackendError(DocumentError::FailedPrecondition, "The client has already been terminated."));
  }

  static Status Commit(sqlite::Database& db, const std::vector<Write>& writes) {
    // A lone set or delete is one statement; reads before writes need the transaction.
    const bool single =
        writes.size() == 1 && (writes[0].kind == Write::Kind::Set || writes[0].kind == Write::Kind::Delete);
    sqlite::Transaction transaction(db);
    if (!single) {
      if (Status s = transaction.Begin(); !s.Ok()) return DbError(db, "begin");
    }
    for (const auto& write : writes) {
      const std::string collection = write.path.Parent().ToString();
      const std::string& id = write.path.Segments().back();
      std::string encoded;
      if (write.kind == Write::Kind::Set) {
        encoded = EncodeFields(write.fields);
      } else if (write.kind == Write::Kind::Create) {
        sqlite::Use read = db.Bound(kGetDocument, collection, id);
        if (!read) return DbError(db, "read");
        const int rc = read->Step();
        if (rc == SQLITE_ROW) {
          return BackendError(DocumentError::AlreadyExists, "Document already exists: " + write.path.ToString());
        }
        if (rc != SQLITE_DONE) return DbError(db, "read");
        encoded = EncodeFields(write.fields);
      } else if (write.kind == Write::Kind::Update) {
        sqlite::Use read = db.Bound(kGetDocument, collection, id);
        if (!read) return DbError(db, "read");
        const int rc = read->Step();
        if (rc == SQLITE_DONE) {
          return BackendError(DocumentError::NotFound, "No document to update: " + write.path.ToString());
        }
        if (rc != SQLITE_ROW) return DbError(db, "read");
        Result<FieldMap> fields = DecodeFields(read->Text(0));
        if (!fields.Ok()) return BackendError(DocumentError::DataLoss, fields.GetError().message);
        ApplyFieldUpdates(fields.Value(), write.updates);
        encoded = EncodeFields(fields.Value());
      }
      if (write.kind == Write::Kind::Delete) {
        if (db.Step(kDeleteDocument, collection, id) != SQLITE_DONE) return DbError(db, "delete");
      } else {
        if (db.Step(kSetDocument, collection, id, encoded) != SQLITE_DONE) return DbError(db, "write");
      }
    }
    if (!single) {
      if (Status s = transaction.Commit(); !s.Ok()) return DbError(db, "commit");
    }
    return OkStatus();
  }

  // Kind check for rows an indexed query found: SQLite compares booleans as 0/1 and texts of
  // maps and arrays as text, so the stored kind must agree with the filter's.
  static bool KindMatches(const Value& filter, std::string_view jsonType) {
    switch (filter.GetKind()) {
      case Value::Kind::String:
        return jsonType == "text";
      case Value::Kind::Integer:
      case Value::Kind::Double:
        return jsonType == "integer" || jsonType == "real";
      case Value::Kind::Bool:
        return jsonType == (*filter.AsBool() ? "true" : "false");
      default:
        return false;
    }
  }

  static bool Bindable(const Value& v) { return v.IsString() || v.IsNumber() || v.IsBool(); }

  static void BindFilter(sqlite::Statement& s, int index, const Value& v) {
    if (const auto* text = v.AsString()) {
      s.Bind(index, std::string_view(*text));
    } else if (auto i = v.AsInteger()) {
      s.Bind(index, *i);
    } else if (auto d = v.AsDouble()) {
      s.Bind(index, *d);
    } else if (auto b = v.AsBool()) {
      s.Bind(index, static_cast<std::int64_t>(*b ? 1 : 0));
    }
  }

  // The filters of `query` bound to the leading fields of `index`, in index order, when they are
  // exactly its first k fields (each once, with a value SQLite can compare); else none.
  static std::optional<std::vector<const Value*>> LeadingEquals(const DocumentIndexSql& index,
                                                                const QueryDescription& query) {
    if (query.equals.empty() || query.equals.size() > index.fields.size()) return std::nullopt;
    std::vector<const Value*> bound(query.equals.size(), nullptr);
    for (const auto& [field, value] : query.equals) {
      const auto at = std::find(index.fields.begin(), index.fields.end(), field);
      const auto position = static_cast<std::size_t>(at - index.fields.begin());
      if (at == index.fields.end() || position >= bound.size() || bound[position] != nullptr || !Bindable(value)) {
        return std::nullopt;
      }
      bound[position] = &value;
    }
    return bound;
  }

  // Every document of the collection whose first index field is set, in the query's order.
  static Status ReadOrdered(sqlite::Database& db, const DocumentIndexSql& index, const QueryDescription& query,
                            const std::shared_ptr<QueryRows>& rows, std::vector<DocumentSnapshot>& found) {
    const std::string collection = query.collection.ToString();
    {
      // Documents whose field is none sort first; the index then gives the rest in order.
      sqlite::Use use = db.Bound(index.nulls, collection);
      if (!use) return DbError(db, "query");
      int rc;
      while ((rc = use->Step()) == SQLITE_ROW)
        found.push_back(StoredSnapshot(rows, query.collection, use->Text(0), use->Text(1)));
      if (rc != SQLITE_DONE) return DbError(db, "query");
    }
    bool mixedKinds = false;
    {
      sqlite::Use use = db.Bound(index.ordered, collection);
      if (!use) return DbError(db, "query");
      int rc;
      std::string runValue;
      std::size_t runStart = found.size();
      // The index orders by all its fields, then id: put each run of one first value in id order.
      auto closeRun = [&] {
        if (found.size() - runStart > 1) {
          std::sort(found.begin() + static_cast<std::ptrdiff_t>(runStart), found.end(),
                    [](const DocumentSnapshot& a, const DocumentSnapshot& b) { return a.Id() < b.Id(); });
        }
      };
      while ((rc = use->Step()) == SQLITE_ROW) {
        if (use->Text(2) != "text") mixedKinds = true;
        if (use->Text(3) != runValue || found.size() == runStart) {
          closeRun();
          runStart = found.size();
          runValue.assign(use->Text(3));
        }
        found.push_back(StoredSnapshot(rows, query.collection, use->Text(0), use->Text(1)));
      }
      closeRun();
      if (rc != SQLITE_DONE) return DbError(db, "query");
    }
    // SQLite orders booleans among numbers and maps among texts; only then sort by the
    // database's own rules.
    if (mixedKinds) found = EvaluateQuery(std::move(found), query);
    return OkStatus();
  }

  static Status ReadEqual(sqlite::Database& db, const DocumentIndexSql& index, const QueryDescription& query,
                          const std::vector<const Value*>& equals, const std::shared_ptr<QueryRows>& rows,
                          std::vector<DocumentSnapshot>& found) {
    sqlite::Use use = db.Bound(index.equal[equals.size() - 1], query.collection.ToString());
    if (!use) return DbError(db, "query");
    for (std::size_t i = 0; i < equals.size(); ++i) BindFilter(*use, static_cast<int>(i) + 2, *equals[i]);
    int rc;
    while ((rc = use->Step()) == SQLITE_ROW) {
      bool kinds = true;
      for (std::size_t i = 0; i < equals.size() && kinds; ++i)
        kinds = KindMatches(*equals[i], use->Text(static_cast<int>(i) + 2));
      if (kinds) found.push_back(StoredSnapshot(rows, query.collection, use->Text(0), use->Text(1)));
    }
    if (rc != SQLITE_DONE) return DbError(db, "query");
    return OkStatus();
  }

  static Result<QuerySnapshot> GroupPage(sqlite::Database& db, const std::string& collectionId,
                                         const ResourcePath& after, std::size_t limit) {
    const std::string afterCollection = after.Segments().empty() ? std::string() : after.Parent().ToString();
    const std::string afterId = after.Segments().empty() ? std::string() : after.LastSegment();
    const std::string suffix = "/" + collectionId;
    sqlite::Use use =
        db.Bound(kCollectionGroupPage, afterCollection, afterId, collectionId, suffix,
                 static_cast<std::int64_t>(std::min<std::uint64_t>(limit, std::numeric_limits<std::int64_t>::max())));
    if (!use) return DbError(db, "query");
    auto rows = std::make_shared<QueryRows>();
    std::vector<DocumentSnapshot> found;
    found.reserve(std::min<std::size_t>(limit, 4096));
    // Rows of one collection come together: split its path once for all of them.
    std::string collection;
    ResourcePath parent;
    bool parentValid = false;
    bool first = true;
    int rc;
    while ((rc = use->Step()) == SQLITE_ROW) {
      if (first || use->Text(0) != collection) {
        first = false;
        collection.assign(use->Text(0));
        auto parsed = ResourcePath::Parse(collection);
        parentValid = parsed.Ok() && parsed.Value().IsCollection();
        if (parentValid) parent = std::move(parsed).Value();
      }
      if (!parentValid) continue;  // not a path any write makes
      found.push_back(StoredSnapshot(rows, parent, use->Text(1), use->Text(2)));
    }
    if (rc != SQLITE_DONE) return DbError(db, "query");
    return QuerySnapshot(std::move(found));
  }

  // One stored field as json_type and json_extract gave it: none where it is missing or null.
  static Value FieldValue(const sqlite::Statement& row, int typeColumn) {
    if (row.IsNull(typeColumn)) return {};
    const std::string_view type = row.Text(typeColumn);
    const int value = typeColumn + 1;
    if (type == "text") return Value(row.Text(value));
    if (type == "integer") return Value(row.Integer(value));
    if (type == "real") return Value(row.Real(value));
    if (type == "true") return Value(true);
    if (type == "false") return Value(false);
    if (type == "object" || type == "array") {
      // Maps, arrays and the tagged values (timestamps, NaN) come as their stored JSON.
      Result<Value> decoded = DecodeValue(row.Text(value));
      if (decoded.Ok()) return std::move(decoded).Value();
      Log::Error("{}", decoded.GetError().message);
    }
    return {};
  }

  static Result<FieldPage> FieldsPage(sqlite::Database& db, const std::string& collectionId,
                                      const std::vector<std::string>& paths, const ResourcePath& after,
                                      std::size_t limit) {
    const std::string afterCollection = after.Segments().empty() ? std::string() : after.Parent().ToString();
    const std::string afterId = after.Segments().empty() ? std::string() : after.LastSegment();
    const std::string suffix = "/" + collectionId;
    Error error;
    sqlite::Statement* statement = db.Prepare(CollectionGroupFieldsSql(paths.size()), &error);
    if (statement == nullptr) return DbError(db, "query");
    sqlite::Use use(*statement);
    statement->Bind(1, afterCollection).Bind(2, afterId).Bind(3, collectionId).Bind(4, suffix);
    statement->Bind(
        5, static_cast<std::int64_t>(std::min<std::uint64_t>(limit, std::numeric_limits<std::int64_t>::max())));
    for (std::size_t i = 0; i < paths.size(); ++i) statement->Bind(static_cast<int>(6 + i), paths[i]);
    FieldPage page;
    // Rows of one collection come together, as in GroupPage: one entry per run of them.
    std::string collection;
    bool parentValid = false;
    bool first = true;
    int rc;
    while ((rc = use->Step()) == SQLITE_ROW) {
      if (first || use->Text(0) != collection) {
        first = false;
        collection.assign(use->Text(0));
        auto parsed = ResourcePath::Parse(collection);
        parentValid = parsed.Ok() && parsed.Value().IsCollection();
        if (parentValid) page.collections.push_back({std::move(parsed).Value(), {}, {}});
      }
      if (!parentValid) continue;  // not a path any write makes
      CollectionFieldRows& rows = page.collections.back();
      rows.ids.emplace_back(use->Text(1));
      for (std::size_t i = 0; i < paths.size(); ++i)
        rows.values.push_back(FieldValue(*use, static_cast<int>(2 + 2 * i)));
      ++page.documents;
    }
    if (rc != SQLITE_DONE) return DbError(db, "query");
    if (!page.collections.empty()) {
      std::vector<std::string> last = page.collections.back().collection.Segments();
      last.push_back(page.collections.back().ids.back());
      page.last = ResourcePath(std::move(last));
    }
    return page;
  }

  static Result<QuerySnapshot> Query(Core& core, const QueryDescription& query) {
    sqlite::Database& db = core.Db();
    auto rows = std::make_shared<QueryRows>();
    std::vector<DocumentSnapshot> found;
    // The first configured index that serves the query's shape, if any.
    bool served = false;
    for (const auto& index : core.Indexes()) {
      if (query.equals.empty() && query.orderBy.size() == 1 && query.orderBy[0].first == index.fields[0] &&
          query.orderBy[0].second == Direction::Ascending) {
        if (Status s = ReadOrdered(db, index, query, rows, found); !s.Ok()) return s.GetError();
        served = true;
      } else if (auto equals = query.orderBy.empty() ? LeadingEquals(index, query) : std::nullopt) {
        if (Status s = ReadEqual(db, index, query, *equals, rows, found); !s.Ok()) return s.GetError();
        served = true;
      }
      if (served) break;
    }
    if (!served) {
      // No index for this shape: read the collection and apply the rules here.
      sqlite::Use use = db.Bound(kScanCollection, query.collection.ToString());
      if (!use) return DbError(db, "query");
      int rc;
      while ((rc = use->Step()) == SQLITE_ROW)
        found.push_back(StoredSnapshot(rows, query.collection, use->Text(0), use->Text(1)));
      if (rc != SQLITE_DONE) return DbError(db, "query");
      found = EvaluateQuery(std::move(found), query);
    }
    if (query.limit && found.size() > *query.limit) found.resize(*query.limit);
    return QuerySnapshot(std::move(found));
  }

  std::shared_ptr<Core> core_;
  std::atomic<bool> terminated_{false};
};

}  // namespace

std::shared_ptr<DocumentStore> MakeDocuments(std::shared_ptr<Core> core) {
  return std::make_shared<LocalDocuments>(std::move(core));
}

}  // namespace quarvel::local
