// The document database: collections and documents addressed by path segments, snapshots with
// typed fields, set/update/delete, queries (equality filters and ordering) and atomic write
// batches. References, queries and batches are cheap values that name their store; every call on
// them returns a Task that ends on the store's own thread: completed, faulted with a
// BackendError of DocumentError codes, or cancelled. The caller owns what a task delivers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/backend/BackendError.h"
#include "platform/backend/Value.h"
#include "platform/core/Error.h"
#include "platform/core/Task.h"

namespace quarvel {

class DocumentStore;

// Path of a collection (odd number of segments) or a document (even), e.g.
// "visits/a@b.com/devices". One trailing slash is ignored; empty segments are invalid.
class ResourcePath {
 public:
  ResourcePath() = default;
  explicit ResourcePath(std::vector<std::string> segments) : segments_(std::move(segments)) {}
  [[nodiscard]] static Result<ResourcePath> Parse(std::string_view text);

  [[nodiscard]] const std::vector<std::string>& Segments() const { return segments_; }
  [[nodiscard]] bool IsDocument() const { return !segments_.empty() && segments_.size() % 2 == 0; }
  [[nodiscard]] bool IsCollection() const { return segments_.size() % 2 == 1; }
  [[nodiscard]] const std::string& LastSegment() const { return segments_.empty() ? kNoSegment : segments_.back(); }
  [[nodiscard]] ResourcePath Parent() const;
  [[nodiscard]] std::string ToString() const;  // segments joined by "/"
  bool operator==(const ResourcePath&) const = default;

 private:
  static const std::string kNoSegment;
  std::vector<std::string> segments_;
};

// A path to a field inside a document: "profile.name" is {"profile", "name"}. Use the segment
// list form for map keys that hold dots ({"owners", "a@b.com"}).
class FieldPath {
 public:
  FieldPath() = default;
  explicit FieldPath(std::vector<std::string> segments) : segments_(std::move(segments)) {}
  FieldPath(const char* dotted) : FieldPath(FromDotted(dotted)) {}         // NOLINT(google-explicit-constructor)
  FieldPath(std::string_view dotted) : FieldPath(FromDotted(dotted)) {}    // NOLINT(google-explicit-constructor)
  FieldPath(const std::string& dotted) : FieldPath(FromDotted(dotted)) {}  // NOLINT(google-explicit-constructor)
  [[nodiscard]] static FieldPath FromDotted(std::string_view dotted);

  [[nodiscard]] const std::vector<std::string>& Segments() const { return segments_; }
  [[nodiscard]] bool IsValid() const;  // at least one segment, none empty
  // Dotted form; segments that are not plain identifiers are quoted with backticks.
  [[nodiscard]] std::string ToString() const;
  auto operator<=>(const FieldPath&) const = default;

 private:
  std::vector<std::string> segments_;
};

using FieldUpdates = std::vector<std::pair<FieldPath, Value>>;

// Where a snapshot's fields come from. A store may decode them on first use; Fields() is safe to
// call from any thread.
class FieldSource {
 public:
  virtual ~FieldSource() = default;
  [[nodiscard]] virtual const FieldMap& Fields() const = 0;
};

// What a read saw of one document. A missing document has Exists() false and no fields.
class DocumentSnapshot {
 public:
  DocumentSnapshot() = default;
  DocumentSnapshot(ResourcePath path, std::shared_ptr<const FieldSource> fields);  // exists
  explicit DocumentSnapshot(ResourcePath path);                                    // missing
  DocumentSnapshot(ResourcePath path, FieldMap fields);                            // exists

  [[nodiscard]] bool Exists() const { return fields_ != nullptr; }
  [[nodiscard]] const std::string& Id() const { return path_.LastSegment(); }
  [[nodiscard]] const ResourcePath& Path() const { return path_; }
  // Every top-level field; empty for a missing document.
  [[nodiscard]] const FieldMap& GetData() const;
  // The value at a field path, or null when it is missing.
  [[nodiscard]] const Value* Get(const FieldPath& field) const;
  [[nodiscard]] std::optional<std::string> GetString(const FieldPath& field) const;
  [[nodiscard]] std::optional<std::int64_t> GetInteger(const FieldPath& field) const;
  [[nodiscard]] std::optional<double> GetDouble(const FieldPath& field) const;
  [[nodiscard]] std::optional<double> GetNumber(const FieldPath& field) const;
  [[nodiscard]] std::optional<bool> GetBool(const FieldPath& field) const;
  [[nodiscard]] const FieldMap* GetMap(const FieldPath& field) const;

 private:
  static const FieldMap kNoFields;  // what a missing document reads as
  ResourcePath path_;
  std::shared_ptr<const FieldSource> fields_;
};

class QuerySnapshot {
 public:
  QuerySnapshot() = default;
  explicit QuerySnapshot(std::vector<DocumentSnapshot> documents) : documents_(std::move(documents)) {}
  [[nodiscard]] const std::vector<DocumentSnapshot>& Documents() const { return documents_; }
  [[nodiscard]] std::size_t Size() const { return documents_.size(); }
  [[nodiscard]] bool Empty() const { return documents_.empty(); }
  [[nodiscard]] auto begin() const { return documents_.begin(); }
  [[nodiscard]] auto end() const { return documents_.end(); }

 private:
  std::vector<DocumentSnapshot> documents_;
};

enum class Direction { Ascending = 0, Descending = 1 };

// What a query asks for: documents of one collection whose fields equal the given values, in
// the given order (documents without an ordered field are left out; ties go by document id).
struct QueryDescription {
  ResourcePath collection;
  std::vector<std::pair<FieldPath, Value>> equals;
  std::vector<std::pair<FieldPath, Direction>> orderBy;
  std::optional<std::size_t> limit;
};

// One write of a batch. Create writes the whole document only when it does not exist yet:
// when it does, the batch faults AlreadyExists and changes nothing (a document id claimed by
// one writer cannot be taken by another). On the hosted database it is a write with the
// precondition that the document does not exist.
struct Write {
  enum class Kind { Set = 0, Update = 1, Delete = 2, Create = 3 };
  Kind kind = Kind::Set;
  ResourcePath path;
  FieldMap fields;       // Set, Create
  FieldUpdates updates;  // Update
};

class CollectionReference;

class DocumentReference {
 public:
  DocumentReference() = default;
  DocumentReference(std::shared_ptr<DocumentStore> store, Result<ResourcePath> path);

  // False for a path that does not name a document; every call then faults InvalidArgument.
  [[nodiscard]] bool IsValid() const { return store_ != nullptr && error_.empty(); }
  [[nodiscard]] std::string Id() const { return path_.LastSegment(); }
  [[nodiscard]] std::string Path() const { return path_.ToString(); }
  [[nodiscard]] const ResourcePath& GetPath() const { return path_; }
  [[nodiscard]] CollectionReference Parent() const;
  [[nodiscard]] CollectionReference Collection(std::string_view path) const;

  // Reads the document; a missing one completes with Exists() false.
  [[nodiscard]] Task<DocumentSnapshot> Get() const;
  // Replaces the whole document (creating it when missing).
  [[nodiscard]] Task<void> Set(FieldMap fields) const;
  // Sets the named field paths; faults NotFound when the document does not exist.
  [[nodiscard]] Task<void> Update(FieldUpdates updates) const;
  // Deletes the document; completes also when it did not exist.
  [[nodiscard]] Task<void> Delete() const;

 private:
  friend class WriteBatch;
  std::shared_ptr<DocumentStore> store_;
  ResourcePath path_;
  std::string error_;
};

class Query {
 public:
  Query() = default;
  Query(std::shared_ptr<DocumentStore> store, QueryDescription description, std::string error = {})
      : store_(std::move(store)), description_(std::move(description)), error_(std::move(error)) {}

  [[nodiscard]] Query WhereEqualTo(const FieldPath& field, Value value) const;
  [[nodiscard]] Query OrderBy(const FieldPath& field, Direction direction = Direction::Ascending) const;
  [[nodiscard]] Query Limit(std::size_t count) const;
  [[nodiscard]] const QueryDescription& Description() const { return description_; }
  // Runs the query; documents arrive in the query's order.
  [[nodiscard]] Task<QuerySnapshot> Get() const;

 protected:
  std::shared_ptr<DocumentStore> store_;
  QueryDescription description_;
  std::string error_;
};

class CollectionReference : public Query {
 public:
  CollectionReference() = default;
  CollectionReference(std::shared_ptr<DocumentStore> store, Result<ResourcePath> path);

  [[nodiscard]] bool IsValid() const { return store_ != nullptr && error_.empty(); }
  [[nodiscard]] std::string Id() const { return description_.collection.LastSegment(); }
  [[nodiscard]] std::string Path() const { return description_.collection.ToString(); }
  [[nodiscard]] DocumentReference Document(std::string_view path) const;
};

// Writes that take effect together or not at all. No fixed cap on the number of writes.
class WriteBatch {
 public:
  explicit WriteBatch(std::shared_ptr<DocumentStore> store) : store_(std::move(store)) {}
  WriteBatch& Set(const DocumentReference& document, FieldMap fields);
  // Writes the whole document; the commit faults AlreadyExists, changing nothing, when it exists.
  WriteBatch& Create(const DocumentReference& document, FieldMap fields);
  WriteBatch& Update(const DocumentReference& document, FieldUpdates updates);
  WriteBatch& Delete(const DocumentReference& document);
  [[nodiscard]] std::size_t Size() const { return writes_.size(); }
  // Faults (and changes nothing) when any write fails, e.g. an update of a missing document or
  // a create of an existing one.
  [[nodiscard]] Task<void> Commit() const;

 private:
  std::shared_ptr<DocumentStore> store_;
  std::vector<Write> writes_;
  std::string error_;
};

// A document database. Implementations run the work off the main thread; tasks end on the
// store's thread. After Terminate every call faults FailedPrecondition.
class DocumentStore : public std::enable_shared_from_this<DocumentStore> {
 public:
  virtual ~DocumentStore() = default;

  [[nodiscard]] CollectionReference Collection(std::string_view path);
  [[nodiscard]] DocumentReference Document(std::string_view path);
  [[nodiscard]] WriteBatch Batch();

  [[nodiscard]] virtual Task<DocumentSnapshot> GetDocument(const ResourcePath& path) = 0;
  [[nodiscard]] virtual Task<void> SetDocument(const ResourcePath& path, FieldMap fields) = 0;
  [[nodiscard]] virtual Task<void> UpdateDocument(const ResourcePath& path, FieldUpdates updates) = 0;
  [[nodiscard]] virtual Task<void> DeleteDocument(const ResourcePath& path) = 0;
  [[nodiscard]] virtual Task<QuerySnapshot> RunQuery(const QueryDescription& query) = 0;
  [[nodiscard]] virtual Task<void> CommitBatch(std::vector<Write> writes) = 0;
  // One page of a collection-group read: the documents of every collection whose last segment
  // is `collectionId`, at any depth, that come after the document `after` (empty: from the
  // first), at most `limit` of them. The order is the store's own (by path) and the same for
  // every page, so passing the last path of a page as `after` reads the next one; a page with
  // fewer than `limit` documents is the last. Faults InvalidArgument for an empty id, an id
  // with "/", or a limit of 0. The caller owns the snapshot; the task ends on the store's thread.
  [[nodiscard]] virtual Task<QuerySnapshot> ReadCollectionGroup(const std::string& collectionId,
                                                                const ResourcePath& after, std::size_t limit) = 0;
  // Drops what the client keeps locally; stored documents stay.
  [[nodiscard]] virtual Task<void> ClearPersistence() = 0;
  // Finishes queued work, then refuses every further call.
  [[nodiscard]] virtual Task<void> Terminate() = 0;
};

// Chosen fields of the documents of one collection, as a field read hands them out.
struct CollectionFieldRows {
  ResourcePath collection;
  std::vector<std::string> ids;  // the documents, in the store's order
  std::vector<Value> values;     // per document, one value per field asked for; none where missing
};

// One page of a field read: the collections it reached, in the store's order.
struct FieldPage {
  std::vector<CollectionFieldRows> collections;
  std::size_t documents = 0;  // in all of them
  ResourcePath last;          // the page's last document: the next page starts after it
};

// A store that hands out chosen fields of a collection group's documents without decoding whole
// documents. A capability, not part of every store: a caller asks for it with dynamic_cast on
// the DocumentStore and, where it is absent (the hosted backend, decorators), reads the pages of
// ReadCollectionGroup instead, which give the same documents in the same order.
class CollectionGroupFieldReader {
 public:
  virtual ~CollectionGroupFieldReader() = default;
  // The page of ReadCollectionGroup(collectionId, after, limit), each document as the values of
  // `fields`. Faults as ReadCollectionGroup does, and InvalidArgument for no field, an invalid
  // one, or a segment with a double quote. The caller owns the page; the task ends on the
  // store's thread.
  [[nodiscard]] virtual Task<FieldPage> ReadCollectionGroupFields(const std::string& collectionId,
                                                                  const std::vector<FieldPath>& fields,
                                                                  const ResourcePath& after, std::size_t limit) = 0;
};

// Applies `updates` to `fields` as the database does: each field path sets its member, making
// (or replacing by) maps along the way. Used by stores and tests.
void ApplyFieldUpdates(FieldMap& fields, const FieldUpdates& updates);

// Collections whose documents each belong to one account: the id of such a top-level document
// is the account's e-mail (ASCII letters in lower case), and only that account, signed in, may
// write or delete the document or anything below it. Reads stay open. A client with no account
// signed in is the administrative one (the admin tool on the data, a service-account token) and
// is not limited; an anonymous account owns nothing. The embedded store checks every write
// against these; on the hosted database the project's security rules say the same.
struct OwnedCollections {
  std::vector<std::string> names;
  bool operator==(const OwnedCollections&) const = default;
};

// The PermissionDenied error for the first write of `writes` that the signed-in account (none:
// no account signed in; an empty e-mail: an anonymous one) may not make, or none.
[[nodiscard]] std::optional<BackendError> RefusedWrite(const OwnedCollections& owned, const std::vector<Write>& writes,
                                                       const std::optional<std::string>& signedInEmail);

// The database's query rules on documents already read: filters, order (documents without an
// ordered field left out, ties by id) and limit. Stores without their own indexes use it.
[[nodiscard]] std::vector<DocumentSnapshot> EvaluateQuery(std::vector<DocumentSnapshot> documents,
                                                          const QueryDescription& query);

}  // namespace quarvel
