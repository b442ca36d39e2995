// The statements the embedded backend runs on its documents table, shared with the benchmark
// that times the same SQL run directly. SQLite matches expression indexes by their text, so the
// json_extract expressions are spelled as in the index definitions, and the index is named
// (INDEXED BY): without statistics the planner prefers the primary key for "ORDER BY id".
#pragma once

namespace quarvel::local {

inline constexpr const char* kGetDocument = "SELECT data FROM documents WHERE collection = ?1 AND id = ?2";
inline constexpr const char* kSetDocument =
    "INSERT INTO documents(collection, id, data) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(collection, id) DO UPDATE SET data = excluded.data";
inline constexpr const char* kDeleteDocument = "DELETE FROM documents WHERE collection = ?1 AND id = ?2";
inline constexpr const char* kScanCollection = "SELECT id, data FROM documents WHERE collection = ?1";
inline constexpr const char* kOrderByClient =
    "SELECT id, data, json_type(data, '$.info.client'), json_extract(data, '$.info.client') FROM documents "
    "INDEXED BY documents_by_client_role "
    "WHERE collection = ?1 AND json_extract(data, '$.info.client') IS NOT NULL "
    "ORDER BY json_extract(data, '$.info.client'), json_extract(data, '$.info.role'), id";
inline constexpr const char* kNullClients =
    "SELECT id, data FROM documents INDEXED BY documents_by_client_role "
    "WHERE collection = ?1 AND json_extract(data, '$.info.client') IS NULL "
    "AND json_type(data, '$.info.client') = 'null' ORDER BY id";
inline constexpr const char* kByClient =
    "SELECT id, data, json_type(data, '$.info.client') FROM documents INDEXED BY documents_by_client_role "
    "WHERE collection = ?1 AND json_extract(data, '$.info.client') = ?2 ORDER BY id";
inline constexpr const char* kByClientRole =
    "SELECT id, data, json_type(data, '$.info.client'), json_type(data, '$.info.role') FROM documents "
    "INDEXED BY documents_by_client_role WHERE collection = ?1 AND json_extract(data, '$.info.client') = ?2 "
    "AND json_extract(data, '$.info.role') = ?3 ORDER BY id";

}  // namespace quarvel::local
