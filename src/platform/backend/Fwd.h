// Names of the backend layer's types, for headers that only pass them along.
#pragma once

namespace quarvel {
class Value;
struct Timestamp;
class Account;
class AuthService;
class AdminAuth;
struct UserRecord;
struct ServiceAccountCredential;
class DocumentStore;
class DocumentReference;
class CollectionReference;
class DocumentSnapshot;
class Query;
class QuerySnapshot;
class WriteBatch;
class FieldPath;
class FileStorage;
class StorageReference;
class Analytics;
class BackendApp;
struct Backend;
}  // namespace quarvel
