/*
 * Implements the part of the document database that does not depend on a backend: parsing paths,
 * reading snapshots, and building references, queries and write batches that end in a call on a
 * DocumentStore. Mistakes in paths, field names or values are kept as text in the object being
 * built and surface as a task faulted with InvalidArgument when the operation is finally asked
 * for, before the store is called. The free functions at the end give stores common rules for
 * nested updates, document ownership and query evaluation.
 */
#include "platform/backend/Documents.h"

#include <algorithm>

#include "platform/core/Strings.h"

namespace quarvel {

namespace {

Error InvalidPath(std::string_view text, const char* why) {
  return BackendError(DocumentError::InvalidArgument, "Invalid path \"" + std::string(text) + "\": " + why);
}

// Decides whether FieldPath::ToString can print a segment bare: ASCII letters, digits and
// underscores, not starting with a digit. "a1" passes, "1a" and "a-b" get backticks, and so does
// an empty segment.
bool IsPlainIdentifier(const std::string& segment) {
  if (segment.empty()) return false;
  auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!isAlpha(segment[0])) return false;
  return std::all_of(segment.begin(), segment.end(), [&](char c) { return isAlpha(c) || (c >= '0' && c <= '9'); });
}

// Wraps a validation message in an already faulted task, so callers see bad input the same way as
// a failure from the store and need no second error path.
template <class T>
Task<T> Invalid(const std::string& error) {
  return Task<T>::FromError(BackendError(DocumentError::InvalidArgument, error));
}

// Every backend keeps the same values: those the hosted database can carry. It has no array
// directly inside an array and no empty field name, so neither is stored anywhere.
std::string UnstorableReason(const Value& value, bool insideArray) {
  // An empty result means the value can be stored. The flag covers direct nesting only: [[1]] is
  // refused, while [{"a": [1]}] passes because the map in between resets it to false.
  if (const Value::Array* array = value.AsArray()) {
    if (insideArray) return "an array directly inside an array cannot be stored";
    for (const Value& item : *array) {
      if (std::string why = UnstorableReason(item, true); !why.empty()) return why;
    }
  } else if (const Value::Map* map = value.AsMap()) {
    for (const auto& [key, item] : *map) {
      if (key.empty()) return "an empty field name cannot be stored";
      if (std::string why = UnstorableReason(item, false); !why.empty()) return why;
    }
  }
  return {};
}

std::string UnstorableReason(const FieldMap& fields) {
  for (const auto& [key, item] : fields) {
    if (key.empty()) return "an empty field name cannot be stored";
    if (std::string why = UnstorableReason(item, false); !why.empty()) return why;
  }
  return {};
}

// Looks at the values alone. The names in the field paths must have been checked with
// FieldPath::IsValid first, as both Update methods do.
std::string UnstorableReason(const FieldUpdates& updates) {
  for (const auto& [field, value] : updates) {
    if (std::string why = UnstorableReason(value, false); !why.empty()) return why;
  }
  return {};
}

}  // namespace

const std::string ResourcePath::kNoSegment;

// Splits on "/" and refuses empty segments, so joining the result again gives an unambiguous path.
// Whether it names a document or a collection is left to the reference constructors. Errors quote
// the text as given, including a trailing slash.
Result<ResourcePath> ResourcePath::Parse(std::string_view text) {
  std::string_view rest = text;
  // One trailing slash is forgiven, no more: "a/b/" parses as "a/b", but "a/b//" still ends in an
  // empty segment and fails, as does a leading slash.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty()) return InvalidPath(text, "empty");
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = rest.find('/', start);
    // When no slash is left, npos as the length takes everything to the end. For "a/b" the first
    // pass takes one character from 0, the second takes the rest from 2.
    const std::string_view segment = rest.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (segment.empty()) return InvalidPath(text, "empty segment");
    // The hosted store refuses these ids too; a file-like store would read them as folders.
    if (segment == "." || segment == "..")
      return InvalidPath(text, segment == "." ? "segment \".\"" : "segment \"..\"");
    segments.emplace_back(segment);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return ResourcePath(std::move(segments));
}

ResourcePath ResourcePath::Parent() const {
  // The empty path is its own parent; without this check, end() - 1 would step before the start of
  // an empty vector.
  if (segments_.empty()) return {};
  return ResourcePath(std::vector<std::string>(segments_.begin(), segments_.end() - 1));
}

std::string ResourcePath::ToString() const {
  std::string out;
  for (const auto& segment : segments_) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

// Splits without judging: "a..b" gives an empty middle segment and "" gives one empty segment.
// Both are caught later by IsValid. A name that itself contains a dot cannot be expressed this
// way.
FieldPath FieldPath::FromDotted(std::string_view dotted) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = dotted.find('.', start);
    segments.emplace_back(dotted.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return FieldPath(std::move(segments));
}

bool FieldPath::IsValid() const {
  return !segments_.empty() &&
         std::none_of(segments_.begin(), segments_.end(), [](const auto& s) { return s.empty(); });
}

// Prints a path so that dots inside names stay distinguishable from separators: the segments "a"
// and "b.c" become a.`b.c`. Invalid paths print too, an empty segment as two backticks, which the
// error messages rely on.
std::string FieldPath::ToString() const {
  std::string out;
  for (const auto& segment : segments_) {
    if (!out.empty()) out += '.';
    if (IsPlainIdentifier(segment)) {
      out += segment;
      continue;
    }
    out += '`';
    for (char c : segment) {
      // Backtick and backslash are escaped inside the quotes; otherwise a backtick in the name
      // would look like the closing one.
      if (c == '`' || c == '\\') out += '\\';
      out += c;
    }
    out += '`';
  }
  return out;
}

namespace {
// A field source whose map is already in memory, for snapshots built directly from a FieldMap;
// other sources may produce theirs behind the same interface.
class EagerFields final : public FieldSource {
 public:
  explicit EagerFields(FieldMap fields) : fields_(std::move(fields)) {}
  const FieldMap& Fields() const override { return fields_; }

 private:
  FieldMap fields_;
};
}  // namespace

const FieldMap DocumentSnapshot::kNoFields;

DocumentSnapshot::DocumentSnapshot(ResourcePath path, std::shared_ptr<const FieldSource> fields)
    : path_(std::move(path)), fields_(std::move(fields)) {}
DocumentSnapshot::DocumentSnapshot(ResourcePath path) : path_(std::move(path)) {}
DocumentSnapshot::DocumentSnapshot(ResourcePath path, FieldMap fields)
    : path_(std::move(path)), fields_(std::make_shared<EagerFields>(std::move(fields))) {}

// A snapshot without a field source answers with the shared empty map, so callers can iterate the
// result without a null check.
const FieldMap& DocumentSnapshot::GetData() const { return fields_ ? fields_->Fields() : kNoFields; }

// Looks up the first segment in the top-level map and leaves the rest to Value::Find: for "a.b.c"
// it finds "a" here and passes on "b" and "c". The result points into the snapshot's data rather
// than to a copy; null means the field is absent or the path is empty.
const Value* DocumentSnapshot::Get(const FieldPath& field) const {
  const auto& segments = field.Segments();
  if (segments.empty()) return nullptr;
  const FieldMap& data = GetData();
  auto it = data.find(segments[0]);
  if (it == data.end()) return nullptr;
  return it->second.Find(std::vector<std::string>(segments.begin() + 1, segments.end()));
}

// A missing field and a field of another type both give nullopt; use Get to tell them apart.
std::optional<std::string> DocumentSnapshot::GetString(const FieldPath& field) const {
  const Value* v = Get(field);
  if (v == nullptr || !v->IsString()) return std::nullopt;
  return *v->AsString();
}
std::optional<std::int64_t> DocumentSnapshot::GetInteger(const FieldPath& field) const {
  const Value* v = Get(field);
  return v ? v->AsInteger() : std::nullopt;
}
std::optional<double> DocumentSnapshot::GetDouble(const FieldPath& field) const {
  const Value* v = Get(field);
  return v ? v->AsDouble() : std::nullopt;
}
std::optional<double> DocumentSnapshot::GetNumber(const FieldPath& field) const {
  const Value* v = Get(field);
  return v ? v->AsNumber() : std::nullopt;
}
std::optional<bool> DocumentSnapshot::GetBool(const FieldPath& field) const {
  const Value* v = Get(field);
  return v ? v->AsBool() : std::nullopt;
}
const FieldMap* DocumentSnapshot::GetMap(const FieldPath& field) const {
  const Value* v = Get(field);
  return v ? v->AsMap() : nullptr;
}

// Never fails outright: a bad path leaves its message in error_, which later operations report. A
// path that parses but names no document is still kept in path_.
DocumentReference::DocumentReference(std::shared_ptr<DocumentStore> store, Result<ResourcePath> path)
    : store_(std::move(store)) {
  if (!path.Ok()) {
    error_ = path.GetError().message;
  } else if (!path.Value().IsDocument()) {
    path_ = path.Value();
    error_ = "\"" + path_.ToString() + "\" is not a document path";
  } else {
    path_ = std::move(path).Value();
  }
}

CollectionReference DocumentReference::Parent() const {
  if (!IsValid()) return CollectionReference(store_, BackendError(DocumentError::InvalidArgument, error_));
  return CollectionReference(store_, path_.Parent());
}

// Joins the texts and parses the whole again, so the argument may span several segments. An empty
// argument leaves "users/u1/", whose slash Parse drops, and the constructor then judges the
// document's own path.
CollectionReference DocumentReference::Collection(std::string_view path) const {
  if (!IsValid()) return CollectionReference(store_, BackendError(DocumentError::InvalidArgument, error_));
  return CollectionReference(store_, ResourcePath::Parse(path_.ToString() + "/" + std::string(path)));
}

Task<DocumentSnapshot> DocumentReference::Get() const {
  // An invalid reference with no message of its own is one without a store, hence the substitute
  // text here and in the other operations.
  if (!IsValid()) return Invalid<DocumentSnapshot>(error_.empty() ? "no document store" : error_);
  return store_->GetDocument(path_);
}
Task<void> DocumentReference::Set(FieldMap fields) const {
  if (!IsValid()) return Invalid<void>(error_.empty() ? "no document store" : error_);
  // Must run before the move below, which may leave the map empty.
  if (std::string why = UnstorableReason(fields); !why.empty()) return Invalid<void>(why);
  return store_->SetDocument(path_, std::move(fields));
}
Task<void> DocumentReference::Update(FieldUpdates updates) const {
  if (!IsValid()) return Invalid<void>(error_.empty() ? "no document store" : error_);
  // Paths are checked before values, so an update with both faults reports the path.
  for (const auto& [field, value] : updates) {
    if (!field.IsValid()) return Invalid<void>("invalid field path \"" + field.ToString() + "\"");
  }
  if (std::string why = UnstorableReason(updates); !why.empty()) return Invalid<void>(why);
  return store_->UpdateDocument(path_, std::move(updates));
}
Task<void> DocumentReference::Delete() const {
  if (!IsValid()) return Invalid<void>(error_.empty() ? "no document store" : error_);
  return store_->DeleteDocument(path_);
}

// Works on a copy, so a query can be kept and refined in several directions. The first error wins
// and stays until Get reports it; the clause is added even when its path is invalid.
Query Query::WhereEqualTo(const FieldPath& field, Value value) const {
  Query next = *this;
  if (!field.IsValid() && next.error_.empty()) next.error_ = "invalid field path \"" + field.ToString() + "\"";
  next.description_.equals.emplace_back(field, std::move(value));
  return next;
}
// Repeated calls append: the first ordering is the primary one, and later ones break its ties.
Query Query::OrderBy(const FieldPath& field, Direction direction) const {
  Query next = *this;
  if (!field.IsValid() && next.error_.empty()) next.error_ = "invalid field path \"" + field.ToString() + "\"";
  next.description_.orderBy.emplace_back(field, direction);
  return next;
}
Query Query::Limit(std::size_t count) const {
  Query next = *this;
  next.description_.limit = count;
  return next;
}
Task<QuerySnapshot> Query::Get() const {
  if (store_ == nullptr || !error_.empty())
    return Invalid<QuerySnapshot>(error_.empty() ? "no document store" : error_);
  return store_->RunQuery(description_);
}

CollectionReference::CollectionReference(std::shared_ptr<DocumentStore> store, Result<ResourcePath> path) {
  store_ = std::move(store);
  if (!path.Ok()) {
    error_ = path.GetError().message;
  } else if (!path.Value().IsCollection()) {
    description_.collection = path.Value();
    error_ = "\"" + description_.collection.ToString() + "\" is not a collection path";
  } else {
    description_.collection = std::move(path).Value();
  }
}

DocumentReference CollectionReference::Document(std::string_view path) const {
  if (!IsValid()) return DocumentReference(store_, BackendError(DocumentError::InvalidArgument, error_));
  return DocumentReference(store_, ResourcePath::Parse(description_.collection.ToString() + "/" + std::string(path)));
}

// Queues the write and returns the batch for chaining. The first error sticks and makes Commit
// refuse the whole batch, so the write can be queued even when it is invalid. Of the reference
// only the path is kept; Commit sends it to the batch's own store.
WriteBatch& WriteBatch::Set(const DocumentReference& document, FieldMap fields) {
  if (!document.IsValid() && error_.empty()) error_ = document.error_.empty() ? "invalid reference" : document.error_;
  if (std::string why = UnstorableReason(fields); !why.empty() && error_.empty()) error_ = why;
  writes_.push_back(Write{Write::Kind::Set, document.path_, std::move(fields), {}});
  return *this;
}
WriteBatch& WriteBatch::Create(const DocumentReference& document, FieldMap fields) {
  if (!document.IsValid() && error_.empty()) error_ = document.error_.empty() ? "invalid reference" : document.error_;
  if (std::string why = UnstorableReason(fields); !why.empty() && error_.empty()) error_ = why;
  writes_.push_back(Write{Write::Kind::Create, document.path_, std::move(fields), {}});
  return *this;
}
WriteBatch& WriteBatch::Update(const DocumentReference& document, FieldUpdates updates) {
  if (!document.IsValid() && error_.empty()) error_ = document.error_.empty() ? "invalid reference" : document.error_;
  for (const auto& [field, value] : updates) {
    if (!field.IsValid() && error_.empty()) error_ = "invalid field path \"" + field.ToString() + "\"";
  }
  if (std::string why = UnstorableReason(updates); !why.empty() && error_.empty()) error_ = why;
  writes_.push_back(Write{Write::Kind::Update, document.path_, {}, std::move(updates)});
  return *this;
}
WriteBatch& WriteBatch::Delete(const DocumentReference& document) {
  if (!document.IsValid() && error_.empty()) error_ = document.error_.empty() ? "invalid reference" : document.error_;
  writes_.push_back(Write{Write::Kind::Delete, document.path_, {}, {}});
  return *this;
}
// The queued writes stay in the batch after this call.
Task<void> WriteBatch::Commit() const {
  if (store_ == nullptr || !error_.empty()) return Invalid<void>(error_.empty() ? "no document store" : error_);
  return store_->CommitBatch(writes_);
}

// Needs a store that is already owned by a shared_ptr, since shared_from_this throws otherwise.
// The reference shares that ownership and so keeps the store alive.
CollectionReference DocumentStore::Collection(std::string_view path) {
  return CollectionReference(shared_from_this(), ResourcePath::Parse(path));
}
DocumentReference DocumentStore::Document(std::string_view path) {
  return DocumentReference(shared_from_this(), ResourcePath::Parse(path));
}
WriteBatch DocumentStore::Batch() { return WriteBatch(shared_from_this()); }

// Changes the map in place, in list order, so a later update sees the effect of earlier ones. The
// last segment's value is replaced whole, while its siblings stay: {a: {x: 1}} with a.b = 2
// becomes {a: {x: 1, b: 2}}.
void ApplyFieldUpdates(FieldMap& fields, const FieldUpdates& updates) {
  for (const auto& [field, value] : updates) {
    const auto& segments = field.Segments();
    if (segments.empty()) continue;
    FieldMap* at = &fields;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
      Value& member = (*at)[segments[i]];
      // A missing or non-map value on the way is replaced by an empty map: {a: 5} with a.b = 1
      // ends as {a: {b: 1}}, and the 5 is lost.
      if (!member.IsMap()) member = Value(FieldMap{});
      at = member.AsMap();
    }
    (*at)[segments.back()] = value;
  }
}

std::optional<BackendError> RefusedWrite(const OwnedCollections& owned, const std::vector<Write>& writes,
                                         const std::optional<std::string>& signedInEmail) {
  // No value means the ownership rule is not applied at all, unlike an empty e-mail, which stands
  // for an anonymous account and is refused in every owned collection.
  if (!signedInEmail) return std::nullopt;
  // The second path segment is compared exactly with the lower-cased e-mail, so document ids must
  // be filed in the form AccountEmail gives.
  const std::string writer = AsciiLower(*signedInEmail);
  for (const Write& write : writes) {
    const std::vector<std::string>& segments = write.path.Segments();
    // Only the first two segments count, so documents nested deeper belong to the same owner as
    // the document above them. The first refused write decides for the whole list.
    if (segments.size() < 2) continue;
    if (std::find(owned.names.begin(), owned.names.end(), segments[0]) == owned.names.end()) continue;
    // An anonymous account has no e-mail and so owns no document here.
    if (!writer.empty() && segments[1] == writer) continue;
    return BackendError(DocumentError::PermissionDenied, "Missing or insufficient permissions: " +
                                                             write.path.ToString() + " belongs to another account");
  }
  return std::nullopt;
}

// Filters, sorts, then cuts to the limit; cutting earlier could drop documents that belong at the
// front. Documents that do not exist are skipped.
std::vector<DocumentSnapshot> EvaluateQuery(std::vector<DocumentSnapshot> documents, const QueryDescription& query) {
  std::vector<DocumentSnapshot> kept;
  kept.reserve(documents.size());
  for (auto& document : documents) {
    if (!document.Exists()) continue;
    bool matches = true;
    for (const auto& [field, expected] : query.equals) {
      const Value* actual = document.Get(field);
      // An absent field matches nothing, not even a query for a null value.
      if (actual == nullptr || Value::Compare(*actual, expected) != 0) {
        matches = false;
        break;
      }
    }
    // Documents lacking an ordering field are left out. The sort below depends on this, because it
    // dereferences Get without checking for null.
    for (const auto& order : query.orderBy) {
      if (matches && document.Get(order.first) == nullptr) matches = false;
    }
    if (matches) kept.push_back(std::move(document));
  }
  std::stable_sort(kept.begin(), kept.end(), [&](const DocumentSnapshot& a, const DocumentSnapshot& b) {
    for (const auto& [field, direction] : query.orderBy) {
      int c = Value::Compare(*a.Get(field), *b.Get(field));
      if (c != 0) return direction == Direction::Ascending ? c < 0 : c > 0;
    }
    // Ties go by document id, in the direction of the last ordering.
    const bool descending = !query.orderBy.empty() && query.orderBy.back().second == Direction::Descending;
    // With equal order values, ids "a" and "b" come out as b, a when the last ordering is
    // descending, and as a, b otherwise or with no ordering.
    return descending ? a.Id() > b.Id() : a.Id() < b.Id();
  });
  // A limit of 0 is a real limit and gives an empty result; only an unset limit returns
  // everything.
  if (query.limit && kept.size() > *query.limit) kept.resize(*query.limit);
  return kept;
}

}  // namespace quarvel
