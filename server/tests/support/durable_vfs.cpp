#include "support/durable_vfs.hpp"

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace sorvane::test::durable_vfs {

namespace {

// What the disk holds of one file, and what is only in the page cache so far.
struct Image {
    std::string durable;
    struct Change {
        sqlite3_int64 offset = 0;  // a write at offset, or a truncation to it
        std::string bytes;
        bool truncate = false;
    };
    std::vector<Change> pending;
};

std::mutex g_mutex;
std::map<std::string, Image> g_images;
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

struct File {
    sqlite3_file base;  // first: SQLite sees a File as a sqlite3_file
    sqlite3_file* real;
    std::string path;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

void apply(std::string& image, const Image::Change& change) {
    const auto offset = static_cast<std::size_t>(change.offset);
    if (change.truncate) {
        image.resize(offset);
        return;
    }
    if (image.size() < offset + change.bytes.size()) image.resize(offset + change.bytes.size());
    std::memcpy(image.data() + offset, change.bytes.data(), change.bytes.size());
}

int xClose(sqlite3_file* f) {
    File* file = reinterpret_cast<File*>(f);
    const int rc = file->real->pMethods ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
    sqlite3_free(file->real);
    file->path.~basic_string();
    return rc;
}
int xRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    return real(f)->pMethods->xRead(real(f), out, amount, offset);
}
int xWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    const int rc = real(f)->pMethods->xWrite(real(f), data, amount, offset);
    if (rc == SQLITE_OK) {
        std::lock_guard lock(g_mutex);
        g_images[reinterpret_cast<File*>(f)->path].pending.push_back(
            {offset,
             std::string(static_cast<const char*>(data), static_cast<std::size_t>(amount))});
    }
    return rc;
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    const int rc = real(f)->pMethods->xTruncate(real(f), size);
    if (rc == SQLITE_OK) {
        std::lock_guard lock(g_mutex);
        g_images[reinterpret_cast<File*>(f)->path].pending.push_back({size, {}, true});
    }
    return rc;
}
int xSync(sqlite3_file* f, int flags) {
    const int rc = real(f)->pMethods->xSync(real(f), flags);
    if (rc == SQLITE_OK) {
        std::lock_guard lock(g_mutex);
        Image& image = g_images[reinterpret_cast<File*>(f)->path];
        for (const auto& change : image.pending) apply(image.durable, change);
        image.pending.clear();
    }
    return rc;
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int xUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
// The wal-index in shared memory is rebuilt from the WAL after a crash: it
// needs no durable image.
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}

// Version 2: no memory-mapped reads, so that every write goes through xWrite.
const sqlite3_io_methods kMethods = {2,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     nullptr,
                                     nullptr};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    file->real = static_cast<sqlite3_file*>(sqlite3_malloc(g_real->szOsFile));
    if (!file->real) return SQLITE_NOMEM;
    std::memset(file->real, 0, static_cast<std::size_t>(g_real->szOsFile));
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        sqlite3_free(file->real);
        return rc;
    }
    new (&file->path) std::string(name ? name : "");
    file->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    {
        std::lock_guard lock(g_mutex);
        g_images.erase(name);
    }
    return g_real->xDelete(g_real, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_real->xAccess(g_real, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_real->xFullPathname(g_real, name, size, out);
}

}  // namespace

void install() {
    std::lock_guard lock(g_mutex);
    if (g_real) return;
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = *g_real;
    g_vfs.iVersion = 1;
    g_vfs.szOsFile = static_cast<int>(sizeof(File));
    g_vfs.zName = "sorvane-durable";
    g_vfs.pAppData = nullptr;
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    g_vfs.xAccess = xAccess;
    g_vfs.xFullPathname = xFullPathname;
    sqlite3_vfs_register(&g_vfs, 1);
}

void copyDurable(const std::string& fromDir, const std::string& toDir) {
    std::lock_guard lock(g_mutex);
    for (const auto& [path, image] : g_images) {
        if (path.compare(0, fromDir.size(), fromDir) != 0) continue;
        std::ofstream out(toDir + path.substr(fromDir.size()), std::ios::binary);
        out.write(image.durable.data(), static_cast<std::streamsize>(image.durable.size()));
    }
}

}  // namespace sorvane::test::durable_vfs
