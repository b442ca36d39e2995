/*
 * Builds the SQL text for the documents table whose shape depends on the fields asked for; nothing
 * here runs a statement or keeps state. Field paths become JSON paths in two ways: spliced in as
 * literals for index statements, so only plain names pass there, or returned as a string to bind,
 * which allows other characters. The same helpers spell an index and its queries, so changing
 * their text also makes existing indexes fail the definition comparison.
 */
#include "platform/backend/local/DocumentSql.h"

#include <cstdint>
#include <cstdio>

namespace quarvel::local {

namespace {

bool IsPlainName(const std::string& segment) {
  if (segment.empty() || (segment[0] >= '0' && segment[0] <= '9')) return false;
  for (char c : segment) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return true;
}

// '$.a.b': safe inside a quoted SQL literal, as every segment is a plain name.
std::string JsonPath(const FieldPath& field) {
  std::string path = "'$";
  for (const auto& segment : field.Segments()) path += "." + segment;
  return path + "'";
}

std::string Extract(const FieldPath& field) { return "json_extract(data, " + JsonPath(field) + ")"; }
std::string Type(const FieldPath& field) { return "json_type(data, " + JsonPath(field) + ")"; }

std::string IndexName(const std::vector<FieldPath>& fields, bool hashed) {
  std::string name = "documents_by";
  std::uint64_t hash = 14695981039346656037ull;
  for (const auto& field : fields) {
    name += "_" + field.Segments().back();
    // The newline ends each path, so the fields "a", "b" and a single field "ab" feed different
    // bytes to the hash.
    for (char c : field.ToString() + "\n") hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  if (!hashed) return name;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return name + "_" + std::string(hex, 8);
}

std::string Normalized(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') out += c;
  }
  const std::string ifNotExists = "IFNOTEXISTS";
  // Blanks are gone by now, so in "CREATE INDEX IF NOT EXISTS n" the phrase sits at 11, right
  // after "CREATEINDEX"; the bound spares the same letters further along, as in a field name.
  if (const auto at = out.find(ifNotExists); at != std::string::npos && at < 16) out.erase(at, ifNotExists.size());
  return out;
}

}  // namespace

std::string CollectionGroupFieldsSql(std::size_t fieldCount) {
  std::string sql = "SELECT collection, id";
  for (std::size_t i = 0; i < fieldCount; ++i) {
    // ?1 to ?5 belong to the fixed clauses. Both functions share one parameter, so field 1 binds
    // ?7 once and fills columns 4 and 5.
    const std::string parameter = "?" + std::to_string(6 + i);
    sql += ", json_type(data, " + parameter + "), json_extract(data, " + parameter + ")";
  }
  return sql +
         " FROM documents WHERE (collection, id) > (?1, ?2) "
         "AND (collection = ?3 OR substr(collection, -length(?4)) = ?4) ORDER BY collection, id LIMIT ?5";
}

std::optional<std::string> StoredJsonPath(const FieldPath& field) {
  if (!field.IsValid()) return std::nullopt;
  std::string path = "$";
  for (const auto& segment : field.Segments()) {
    if (segment.find('"') != std::string::npos) return std::nullopt;
    path += ".\"";
    if (segment[0] == '$') path += '$';
    path += segment + "\"";
  }
  return path;
}

std::optional<DocumentIndexSql> MakeDocumentIndexSql(const std::vector<FieldPath>& fields, bool hashed) {
  if (fields.empty()) return std::nullopt;
  for (const auto& field : fields) {
    if (field.Segments().empty()) return std::nullopt;
    for (const auto& segment : field.Segments()) {
      if (!IsPlainName(segment)) return std::nullopt;
    }
  }
  DocumentIndexSql sql;
  sql.fields = fields;
  sql.name = IndexName(fields, hashed);
  std::string columns;
  // Ends in ", " so that "id" can follow directly, in the index definition and in ORDER BY alike.
  for (const auto& field : fields) columns += Extract(field) + ", ";
  sql.create = "CREATE INDEX IF NOT EXISTS " + sql.name + " ON documents(collection, " + columns + "id)";
  sql.ordered = "SELECT id, data, " + Type(fields[0]) + ", " + Extract(fields[0]) + " FROM documents INDEXED BY " +
                sql.name + " WHERE collection = ?1 AND " + Extract(fields[0]) + " IS NOT NULL ORDER BY " + columns +
                "id";
  // json_extract gives NULL for a missing field as well as for JSON null; json_type is 'null' only
  // for the latter.
  sql.nulls = "SELECT id, data FROM documents INDEXED BY " + sql.name + " WHERE collection = ?1 AND " +
              Extract(fields[0]) + " IS NULL AND " + Type(fields[0]) + " = 'null' ORDER BY id";
  for (std::size_t k = 1; k <= fields.size(); ++k) {
    std::string types;
    std::string where;
    for (std::size_t i = 0; i < k; ++i) {
      types += ", " + Type(fields[i]);
      where += " AND " + Extract(fields[i]) + " = ?" + std::to_string(i + 2);
    }
    // With all fields fixed the index already yields id order; with fewer, later fields come
    // before id, so SQLite has to sort.
    sql.equal.push_back("SELECT id, data" + types + " FROM documents INDEXED BY " + sql.name +
                        " WHERE collection = ?1" + where + " ORDER BY id");
  }
  return sql;
}

bool SameIndexDefinition(std::string_view a, std::string_view b) { return Normalized(a) == Normalized(b); }

}  // namespace quarvel::local
