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

// A readable name with a hash of the paths, so "a_b" and "a.b" never share one.
std::string IndexName(const std::vector<FieldPath>& fields) {
  std::string readable;
  std::uint64_t hash = 14695981039346656037ull;
  for (const auto& field : fields) {
    const std::string dotted = field.ToString();
    for (char c : dotted + "\n") hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    for (const auto& segment : field.Segments()) readable += "_" + segment;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return kDocumentIndexPrefix + std::string(hex, 8) + readable;
}

}  // namespace

std::optional<DocumentIndexSql> MakeDocumentIndexSql(const std::vector<FieldPath>& fields) {
  if (fields.empty()) return std::nullopt;
  for (const auto& field : fields) {
    if (field.Segments().empty()) return std::nullopt;
    for (const auto& segment : field.Segments()) {
      if (!IsPlainName(segment)) return std::nullopt;
    }
  }
  DocumentIndexSql sql;
  sql.fields = fields;
  sql.name = IndexName(fields);
  std::string columns;
  for (const auto& field : fields) columns += Extract(field) + ", ";
  sql.create = "CREATE INDEX IF NOT EXISTS " + sql.name + " ON documents(collection, " + columns + "id)";
  const std::string& first = columns;  // the order of the index itself
  sql.ordered = "SELECT id, data, " + Type(fields[0]) + ", " + Extract(fields[0]) + " FROM documents INDEXED BY " +
                sql.name + " WHERE collection = ?1 AND " + Extract(fields[0]) + " IS NOT NULL ORDER BY " + first + "id";
  sql.nulls = "SELECT id, data FROM documents INDEXED BY " + sql.name + " WHERE collection = ?1 AND " +
              Extract(fields[0]) + " IS NULL AND " + Type(fields[0]) + " = 'null' ORDER BY id";
  for (std::size_t k = 1; k <= fields.size(); ++k) {
    std::string types;
    std::string where;
    for (std::size_t i = 0; i < k; ++i) {
      types += ", " + Type(fields[i]);
      where += " AND " + Extract(fields[i]) + " = ?" + std::to_string(i + 2);
    }
    sql.equal.push_back("SELECT id, data" + types + " FROM documents INDEXED BY " + sql.name +
                        " WHERE collection = ?1" + where + " ORDER BY id");
  }
  return sql;
}

}  // namespace quarvel::local
