/*
 * Fills a backend with demo accounts, user records, project lists and model files, then writes a
 * marker document saying so. SeedDemoData checks the settings, obtains an admin connection, and
 * goes through the users and then the project owners, looking for each item first and creating it
 * only when absent. A run that stopped halfway can therefore be repeated. The model, material and
 * picture files are built in memory by the Demo functions, whose texts refer to each other by file
 * and material name. The marker comes last, after the other steps have succeeded.
 */
#include "records/DemoSeed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "records/UserRoleEnum.h"
#include "records/UserUtils.h"

namespace quarvel {

namespace {

constexpr const char* kProject = "Cranio";
constexpr const char* kSeedCollection = "app_state";
constexpr const char* kSeedDocument = "demo_seed";

// `isDefault` selects the password at creation: the default account's own, or the company password
// that the other demo users share.
struct DemoUser {
  std::string email;
  std::string displayName;
  std::string client;
  UserRoleEnum role;
  FieldMap modules;
  bool isDefault;
};

// Every module of the catalogue, allowed.
FieldMap AllModules() {
  FieldMap modules;
  for (const auto& [key, name] : UserUtils::GetModuleNameDictionary()) modules.emplace(key, true);
  return modules;
}

std::vector<DemoUser> DemoUsers(const Settings& settings) {
  const FieldMap all = AllModules();
  // Ana's record leaves out "Pe"; Bruno's keeps it but has "ManequimOralMenor" off.
  FieldMap withoutPe = all;
  withoutPe.erase("Pe");
  FieldMap oralOff = all;
  oralOff.insert_or_assign("ManequimOralMenor", false);
  std::vector<DemoUser> users = {
      {settings.defaultAccount.email, "Conta padrão", "OrtoSul", UserRoleEnum::Client_User, all, true},
      {"admin@quarvel.example", "Administrador Quarvel", "OrtoSul", UserRoleEnum::Admin, all, false},
      {"gestor@clinicavitta.example", "Gestora Vitta", "ClinicaVitta", UserRoleEnum::Client_Admin, all, false},
      {"ana@clinicavitta.example", "Ana Souza", "ClinicaVitta", UserRoleEnum::Client_User, withoutPe, false},
      {"bruno@clinicavitta.example", "Bruno Lima", "ClinicaVitta", UserRoleEnum::Client_User, oralOff, false},
  };
  // Without a kiosk e-mail there is no account to look up, so the list stays at five users; with
  // one it has six.
  if (!settings.kiosk.email.empty()) {
    users.push_back(
        {settings.kiosk.email, "Cadastro Quarvel", settings.kiosk.client, UserRoleEnum::Client_Admin, all, false});
  }
  return users;
}

// Blocks until the task ends. A void task has no value to hand on, so only its error, if there is
// one, reaches the caller.
Status WaitStatus(Task<void> task, const std::string& what) {
  Result<Unit> r = WaitForResult(task, what);
  if (!r.Ok()) return r.GetError();
  return OkStatus();
}

// The CRC-32 that PNG puts after each chunk, computed bit by bit without a table. The register
// starts with all bits set and is inverted at the end, as the format requires.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG numbers go highest byte first: 2 becomes 00 00 00 02.
void PutBigEndian(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers type and data. `type` must have four
// characters, as exactly four are read. An empty IEND chunk comes to 12 bytes: length, type and
// checksum.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  PutBigEndian(out, Crc32(body));
}

}  // namespace

// Faces name corners as vertex/texture pairs counted from 1. The lid is the side at y = 35, made
// of corners 4, 8, 7 and 3. The names cranio.mtl and Osso must agree with the stored file name and
// with DemoMtl, or the box loses its material.
std::string DemoObj() {
  // A skull-sized box in millimetres (100 long), its lid a group of its own.
  return "# Quarvel demo model: a box 100 x 70 x 80 mm\n"
         "mtllib cranio.mtl\n"
         "o Cranio\n"
         "v -50 -35 -40\nv 50 -35 -40\nv 50 35 -40\nv -50 35 -40\n"
         "v -50 -35 40\nv 50 -35 40\nv 50 35 40\nv -50 35 40\n"
         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
         "usemtl Osso\n"
         "f 1/1 4/4 3/3 2/2\nf 5/1 6/2 7/3 8/4\nf 1/1 2/2 6/3 5/4\n"
         "f 2/1 3/2 7/3 6/4\nf 1/1 5/2 8/3 4/4\n"
         "g Tampa\n"
         "f 4/1 8/4 7/3 3/2\n";
}

std::string DemoVertebraObj() {
  // A vertebra-like ring of eight sides, 100 mm across, 30 mm high, with a spine to the back.
  std::string text = "# Quarvel demo model: a ring 100 mm across\no Vertebra\n";
  constexpr int kSides = 8;
  constexpr double kPi = 3.14159265358979323846;
  // Writes 32 vertices: the outer ring (radius 50) before the inner (30), the lower level before
  // the upper, then the eight sides. `at` below computes its numbers from this order, so the two
  // must change together.
  for (int ring = 0; ring < 2; ++ring) {
    const double radius = ring == 0 ? 50.0 : 30.0;
    for (int level = 0; level < 2; ++level) {
      for (int i = 0; i < kSides; ++i) {
        const double angle = 2.0 * kPi * i / kSides;
        text += "v " + std::to_string(radius * std::cos(angle)) + " " + std::to_string(level * 30.0) + " " +
                std::to_string(radius * std::sin(angle)) + "\n";
      }
    }
  }
  // OBJ counts vertices from 1, and i % kSides closes the ring: at(1, 0, 8) is 1 + 16 + 0 + 0 =
  // 17, the same vertex as at(1, 0, 0).
  auto at = [](int ring, int level, int i) {
    return std::to_string(1 + ring * 2 * kSides + level * kSides + i % kSides);
  };
  // Four quads for each side: outer wall, inner wall, top and bottom. Their corners are ordered so
  // that each face points away from the solid, hence the reversed i and i + 1 in the inner wall
  // and the bottom.
  for (int i = 0; i < kSides; ++i) {
    text += "f " + at(0, 0, i) + " " + at(0, 1, i) + " " + at(0, 1, i + 1) + " " + at(0, 0, i + 1) + "\n";
    text += "f " + at(1, 0, i + 1) + " " + at(1, 1, i + 1) + " " + at(1, 1, i) + " " + at(1, 0, i) + "\n";
    text += "f " + at(0, 1, i) + " " + at(1, 1, i) + " " + at(1, 1, i + 1) + " " + at(0, 1, i + 1) + "\n";
    text += "f " + at(0, 0, i + 1) + " " + at(1, 0, i + 1) + " " + at(1, 0, i) + " " + at(0, 0, i) + "\n";
  }
  text += "g Processo\nv -4 10 -50\nv 4 10 -50\nv 4 20 -50\nv -4 20 -50\nv 0 15 -95\n";
  // Negative numbers count back from the last vertex written: -1 is the tip at z = -95 and -5 the
  // first corner of the base. They stay right if the ring gets more sides, but the five vertices
  // must come directly before them.
  text += "f -5 -4 -1\nf -4 -3 -1\nf -3 -2 -1\nf -2 -5 -1\nf -5 -2 -3 -4\n";
  return text;
}

// Corners 1 to 6 lie at y = 0 and their twins, 7 to 12, at y = 8, so corner k stands below k + 6.
// The notch at corner 4 makes the L faces a test for triangulation: a plain fan from corner 6
// would form triangle 6, 4, 3, which covers x 0, z 0, a point outside the plate.
std::string DemoPelvisObj() {
  // A pelvis-like bowl: an L-shaped plate (a concave polygon), 100 mm wide, drawn twice as a
  // thin slab.
  return "# Quarvel demo model: an L plate 100 x 60 mm\n"
         "o Pelve\n"
         "v -50 0 -30\nv 50 0 -30\nv 50 0 -10\nv -10 0 -10\nv -10 0 30\nv -50 0 30\n"
         "v -50 8 -30\nv 50 8 -30\nv 50 8 -10\nv -10 8 -10\nv -10 8 30\nv -50 8 30\n"
         "f 6 5 4 3 2 1\nf 7 8 9 10 11 12\n"
         "f 1 2 8 7\nf 2 3 9 8\nf 3 4 10 9\nf 4 5 11 10\nf 5 6 12 11\nf 6 1 7 12\n";
}

// Osso is the material that DemoObj selects, and cranio.png must be the name under which DemoPng
// is stored beside it.
std::string DemoMtl() {
  return "# Quarvel demo material\n"
         "newmtl Osso\n"
         "Kd 0.93 0.89 0.80\n"
         "map_Kd cranio.png\n";
}

// Each row is a filter byte 0 and two RGB pixels, so the raw data is 2 x (1 + 6) = 14 bytes. The
// second row swaps the two colours of the first.
std::string DemoPng() {
  // 2x2 RGB, stored (uncompressed) deflate block.
  const std::array<unsigned char, 14> raw = {0, 236, 226, 204, 200, 190, 170, 0, 200, 190, 170, 236, 226, 204};
  std::string header;
  PutBigEndian(header, 2);
  PutBigEndian(header, 2);
  // Bit depth 8 and colour type 2 (RGB), then zeros for compression, filter and interlace. The
  // explicit length 5 is needed because the text holds zero bytes, at the first of which the
  // string would otherwise end.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string zlib = "\x78\x01";
  zlib += '\x01';
  // A stored block gives its length and then the length's complement, both lowest byte first,
  // unlike the PNG fields around it: 14 becomes 0E 00 F1 FF.
  zlib += static_cast<char>(raw.size() & 0xFF);
  zlib += static_cast<char>(raw.size() >> 8);
  zlib += static_cast<char>(~raw.size() & 0xFF);
  zlib += static_cast<char>((~raw.size() >> 8) & 0xFF);
  zlib.append(reinterpret_cast<const char*>(raw.data()), raw.size());
  // Adler-32 over the uncompressed bytes, which closes the zlib stream. `a` sums the bytes from 1
  // and `b` sums the successive values of `a`: after the bytes 0 and 236, a is 237 and b is 1 +
  // 237 = 238.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(zlib, (b << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", "");
  return png;
}

// Only the document's existence counts, not its fields. A failed read is returned as an error
// rather than as false, so an unreachable backend is not taken for one that was never seeded.
Result<bool> IsDemoSeedRecorded(const Backend& services) {
  auto read = WaitForResult(services.documents->Collection(kSeedCollection).Document(kSeedDocument).Get(),
                            std::string("read ") + kSeedCollection + "/" + kSeedDocument);
  if (!read.Ok()) return read.GetError();
  return read.Value().Exists();
}

Status RecordDemoSeed(const Backend& services, std::string_view seededBy) {
  FieldMap fields = {{"seededBy", Value(std::string(seededBy))}, {"seededAt", Value(Timestamp::Now())}};
  return WaitStatus(services.documents->Collection(kSeedCollection).Document(kSeedDocument).Set(std::move(fields)),
                    std::string("write ") + kSeedCollection + "/" + kSeedDocument);
}

// Blocks through every step and stops at the first error, without undoing what was already made;
// the next run counts those items as already present. It does not consult the marker itself, so a
// caller that wants to seed only once asks IsDemoSeedRecorded first.
Result<SeedReport> SeedDemoData(const Backend& services, const Settings& settings, std::string_view seededBy) {
  // The settings are checked before any request goes out, so incomplete ones leave the backend
  // untouched.
  if (settings.defaultAccount.email.empty() || settings.defaultAccount.password.empty()) {
    return Error(errc::kInvalidArgument, "the settings name no default account e-mail and password");
  }
  if (settings.companyPassword.size() < 6) {
    return Error(errc::kInvalidArgument, "the company password is missing or shorter than 6 characters");
  }
  Result<ServiceAccountCredential> credential = ServiceAccountCredential::ReadFile(settings.serviceAccountPath);
  if (!credential.Ok()) return credential.GetError();
  if (Status s = WaitStatus(services.app->RegisterServiceAccount(credential.Value()), "register the service account");
      !s.Ok()) {
    return s.GetError();
  }
  // An admin connection the app already has is used again; a new one is made from the same
  // credential only when there is none.
  std::shared_ptr<AdminAuth> admin = services.app->DefaultAdminAuth();
  if (!admin) {
    auto created = services.app->CreateAdminAuth(credential.Value());
    if (!created.Ok()) return created.GetError();
    admin = created.Value();
  }

  SeedReport report;
  for (const DemoUser& user : DemoUsers(settings)) {
    auto existing = admin->GetUserByEmail(user.email);
    existing.Wait();
    // Not finding the user is the normal answer on a first run and the one fault that leads to
    // creation. Any other fault stops the seeding, since it does not tell whether the account
    // exists.
    if (existing.IsFaulted() && existing.GetError().code == static_cast<int>(AuthError::UserNotFound)) {
      const std::string& password = user.isDefault ? settings.defaultAccount.password : settings.companyPassword;
      auto made = WaitForResult(admin->CreateUser({user.email, password, user.displayName}), "create " + user.email);
      // Another first run (the app and the admin tool at once) made it since the look-up.
      const bool madeMeanwhile = !made.Ok() && made.GetError().code == static_cast<int>(AuthError::EmailAlreadyInUse);
      if (!made.Ok() && !madeMeanwhile) return made.GetError();
      if (madeMeanwhile) {
        ++report.alreadyPresent;
      } else {
        report.created.push_back("account " + user.email);
      }
    } else if (!existing.IsCompletedSuccessfully()) {
      return Error(existing.IsFaulted() ? existing.GetError().code : errc::kUnknown, "look up " + user.email);
    } else {
      ++report.alreadyPresent;
    }
    // Looked up even when the account was already there, because an earlier run may have stopped
    // between making the account and writing its record. The e-mail is the document's id.
    auto record = services.documents->Collection("user_sheets").Document(user.email);
    auto stored = WaitForResult(record.Get(), "read user_sheets/" + user.email);
    if (!stored.Ok()) return stored.GetError();
    if (stored.Value().Exists()) {
      ++report.alreadyPresent;
      continue;
    }
    // The role is stored as its number, so renumbering UserRoleEnum would change the meaning of
    // records already written.
    FieldMap fields = {{"info", Value{{"client", user.client}, {"role", static_cast<int>(user.role)}}},
                       {"modules", user.modules}};
    if (Status s = WaitStatus(record.Set(std::move(fields)), "write user_sheets/" + user.email); !s.Ok()) {
      return s.GetError();
    }
    report.created.push_back("record user_sheets/" + user.email);
  }

  std::vector<std::string> owners = {settings.defaultAccount.email};
  // The second owner is added only when it is named and differs from the first; otherwise the same
  // document and folders would be gone through twice.
  if (!settings.projectsReaderDocumentId.empty() && settings.projectsReaderDocumentId != owners[0]) {
    owners.push_back(settings.projectsReaderDocumentId);
  }
  // Each project: its file list as the document holds it, and the files the storage holds (one
  // listed file is missing; names with more dots or capitals are kept but never downloaded).
  struct DemoProject {
    std::string name;
    FieldMap list;
    std::vector<std::pair<std::string, std::string>> files;
  };
  const std::vector<DemoProject> projects = {
      {kProject,
       {{"modelo", Value("cranio.obj")}, {"material", Value("cranio.mtl")}, {"textura", Value("cranio.png")}},
       {{"cranio.obj", DemoObj()}, {"cranio.mtl", DemoMtl()}, {"cranio.png", DemoPng()}}},
      {"Coluna.L4",
       {{"a", Value("vertebra.obj")},
        {"b", Value("bone.left.obj")},
        {"c", Value("SKULL.OBJ")},
        {"d", Value("faltando.obj")}},
       {{"vertebra.obj", DemoVertebraObj()}, {"bone.left.obj", DemoVertebraObj()}, {"SKULL.OBJ", DemoObj()}}},
      {"Pelve",
       {{"modelo", Value("pelve.obj")}, {"material", Value("pelve.mtl")}},
       {{"pelve.obj", DemoPelvisObj()}, {"pelve.mtl", DemoMtl()}}},
  };
  // The project document and the stored files are checked apart from each other, so files missing
  // from storage are uploaded even when the document already exists.
  for (const std::string& owner : owners) {
    auto document = services.documents->Collection("user_projects").Document(owner);
    auto stored = WaitForResult(document.Get(), "read user_projects/" + owner);
    if (!stored.Ok()) return stored.GetError();
    if (stored.Value().Exists()) {
      ++report.alreadyPresent;
    } else {
      FieldMap fields;
      for (const DemoProject& project : projects) fields.emplace(project.name, Value(project.list));
      if (Status s = WaitStatus(document.Set(std::move(fields)), "write user_projects/" + owner); !s.Ok()) {
        return s.GetError();
      }
      report.created.push_back("record user_projects/" + owner);
    }
    for (const DemoProject& project : projects) {
      auto folder = services.storage->Reference(owner).Child(project.name);
      // One listing per project folder answers for all its files. The entries are compared by full
      // path, not by bare file name.
      auto listed = WaitForResult(folder.ListAll(), "list " + folder.ToString());
      if (!listed.Ok()) return listed.GetError();
      for (const auto& [name, bytes] : project.files) {
        auto object = folder.Child(name);
        const auto& present = listed.Value();
        if (std::find(present.begin(), present.end(), object.FullPath()) != present.end()) {
          ++report.alreadyPresent;
          continue;
        }
        if (Status s = WaitStatus(object.PutBytes(bytes), "upload " + object.ToString()); !s.Ok()) return s.GetError();
        report.created.push_back("file " + object.ToString());
      }
    }
  }
  // Must stay last: written earlier, the marker would report a seeding that a later failure had
  // cut short.
  if (Status s = RecordDemoSeed(services, seededBy); !s.Ok()) return s.GetError();
  return report;
}

}  // namespace quarvel
