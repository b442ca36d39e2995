// The statements the embedded backend runs on its documents table, shared with the benchmark
// that times the same SQL run directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/Documents.h"

namespace quarvel::local {

inline constexpr const char* kGetDocument = "SELECT data FROM documents WHERE collection = ?1 AND id = ?2";
inline constexpr const char* kSetDocument =
    "INSERT INTO documents(collection, id, data) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(collection, id) DO UPDATE SET data = excluded.data";
inline constexpr const char* kDeleteDocument = "DELETE FROM documents WHERE collection = ?1 AND id = ?2";
inline constexpr const char* kScanCollection = "SELECT id, data FROM documents WHERE collection = ?1";
// ?1, ?2 the collection and id to start after; ?3 a collection id, ?4 "/" and that id. The
// documents of every collection named ?3 at any depth, in primary-key order, at most ?5. The
// row-value bound lets the primary key seek to the cursor, so each page continues the scan.
inline constexpr const char* kCollectionGroupPage =
    "SELECT collection, id, data FROM documents WHERE (collection, id) > (?1, ?2) "
    "AND (collection = ?3 OR substr(collection, -length(?4)) = ?4) ORDER BY collection, id LIMIT ?5";

// The columns and clauses of kCollectionGroupPage around the fields a field read asks for:
// collection, id, then per field its json_type and json_extract, with the JSON paths bound from
// ?6 on.
[[nodiscard]] std::string CollectionGroupFieldsSql(std::size_t fieldCount);
// '$."a"."b"' for a field path, each segment quoted and a leading "$" doubled as the stored form
// writes it; none for an invalid path or a segment with a double quote.
[[nodiscard]] std::optional<std::string> StoredJsonPath(const FieldPath& field);

// One composite expression index over fields of the documents, and the queries it serves.
// SQLite matches expression indexes by their text, so the queries spell the json_extract
// expressions as the definition does, and they name the index (INDEXED BY): without statistics
// the planner prefers the primary key for "ORDER BY id" and scans the whole collection.
struct DocumentIndexSql {
  std::vector<FieldPath> fields;
  std::string name;
  std::string create;
  // ?1 collection. Documents whose first field is set and not null, ordered by the fields, then
  // id. Columns: id, data, json_type and json_extract of the first field.
  std::string ordered;
  // ?1 collection. Documents whose first field is JSON null, by id. Columns: id, data.
  std::string nulls;
  // equal[k - 1]: ?1 collection, ?2.. the first k fields equal to these, by id. Columns: id, data,
  // then the json_type of each of the k fields.
  std::vector<std::string> equal;
};

// None when `fields` is empty or a segment of a path is not a plain name (letters, digits and
// "_", not starting with a digit). The index is named "documents_by_" and the last segment of
// each path ("documents_by_a_b" for x.a and y.b); `hashed` adds a hash of the whole paths, for
// when that name is taken by another definition.
[[nodiscard]] std::optional<DocumentIndexSql> MakeDocumentIndexSql(const std::vector<FieldPath>& fields,
                                                                   bool hashed = false);
// Whether two CREATE INDEX texts define the same index (blanks and IF NOT EXISTS aside).
[[nodiscard]] bool SameIndexDefinition(std::string_view a, std::string_view b);

}  // namespace quarvel::local
