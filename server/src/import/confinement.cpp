// The reader child's cage: once confineReaderProcess returns, the process can
// read its upload, write its answer and allocate memory, and nothing else.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <iconv.h>
#include <linux/close_range.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "import/reader_process.hpp"

namespace sorvane::import {

namespace {

pid_t g_self = 0;

// Ends the process the way the filter ends it for any other call: kill(2) is
// outside the filter, so the kernel stops us with SIGSYS before it runs.
[[noreturn]] void endAsRefused() {
    syscall(SYS_kill, g_self, SIGSYS);
    _exit(125);  // only reached were the filter not in place
}

#if defined(__x86_64__)
long& callResult(ucontext_t* c) { return reinterpret_cast<long&>(c->uc_mcontext.gregs[REG_RAX]); }
long callArgument(ucontext_t* c, int i) {
    static constexpr int kRegs[] = {REG_RDI, REG_RSI, REG_RDX, REG_R10, REG_R8, REG_R9};
    return static_cast<long>(c->uc_mcontext.gregs[kRegs[i]]);
}
#elif defined(__aarch64__)
long& callResult(ucontext_t* c) { return reinterpret_cast<long&>(c->uc_mcontext.regs[0]); }
long callArgument(ucontext_t* c, int i) { return static_cast<long>(c->uc_mcontext.regs[i]); }
#else
#error "the reader's confinement knows the registers of x86-64 and arm64 only"
#endif

// The calls the filter traps instead of running. The kernel never sees them:
// opening kUploadPath gives another descriptor of the upload (freexl can only
// open a path), an fstat through newfstatat is served by fstat, and anything
// else ends the process.
void onTrappedCall(int, siginfo_t* info, void* context) {
    auto* c = static_cast<ucontext_t*>(context);
    const int saved = errno;
    long result = -1;
    switch (info->si_syscall) {
#ifdef SYS_open
        case SYS_open:
#endif
        case SYS_openat: {
            const int pathArgument = info->si_syscall == SYS_openat ? 1 : 0;
            const char* path = reinterpret_cast<const char*>(callArgument(c, pathArgument));
            if (path == nullptr || std::strcmp(path, kUploadPath) != 0) endAsRefused();
            result = syscall(SYS_fcntl, 0, F_DUPFD_CLOEXEC, 0);
            if (result >= 0) syscall(SYS_lseek, result, 0, SEEK_SET);  // 0 was read to its end
            break;
        }
        case SYS_newfstatat: {
            const char* path = reinterpret_cast<const char*>(callArgument(c, 1));
            if (path == nullptr || *path != '\0' || (callArgument(c, 3) & AT_EMPTY_PATH) == 0) {
                endAsRefused();
            }
            result = syscall(SYS_fstat, callArgument(c, 0), callArgument(c, 2));
            break;
        }
        default:
            endAsRefused();
    }
    callResult(c) = result < 0 ? -errno : result;
    errno = saved;
}

// freexl converts an xls file's old code pages with iconv, which loads a
// module from disk on first use. Each converter it may ask for is opened
// here, while files can still be opened, and kept open so that later uses
// find it loaded.
void loadConverters() {
    static const char* const kPages[] = {
        "CP437",  "CP720",  "CP737",  "CP775",  "CP850",    "CP852",  "CP855",   "CP857",  "CP858",
        "CP860",  "CP861",  "CP862",  "CP863",  "CP864",    "CP865",  "CP866",   "CP869",  "CP874",
        "CP932",  "CP936",  "CP949",  "CP950",  "UTF-16LE", "CP1250", "CP1251",  "CP1252", "CP1253",
        "CP1254", "CP1255", "CP1256", "CP1257", "CP1258",   "CP1361", "MacRoman"};
    for (const char* page : kPages) {
        (void)iconv_open("UTF-8", page);  // kept for the life of the process
    }
}

bool allow(scmp_filter_ctx f, int call, std::vector<scmp_arg_cmp> conditions = {}) {
    return seccomp_rule_add_array(f, SCMP_ACT_ALLOW, call, static_cast<unsigned>(conditions.size()),
                                  conditions.empty() ? nullptr : conditions.data()) == 0;
}

bool trap(scmp_filter_ctx f, int call) { return seccomp_rule_add(f, SCMP_ACT_TRAP, call, 0) == 0; }

bool buildFilter(scmp_filter_ctx f) {
    bool ok = true;
    // The upload: descriptor 0 and its copies, the only readable ones there are.
    for (int call : {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(lseek),
                     SCMP_SYS(fstat), SCMP_SYS(close)}) {
        ok = ok && allow(f, call);
    }
    ok = ok && allow(f, SCMP_SYS(fcntl),
                     {SCMP_A0(SCMP_CMP_EQ, 0), SCMP_A1(SCMP_CMP_EQ, F_DUPFD_CLOEXEC)});
    for (scmp_datum_t cmd : {F_GETFD, F_GETFL})
        ok = ok && allow(f, SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, cmd)});
    // The answer and the reports of a sanitizer.
    for (scmp_datum_t fd : {1u, 2u}) {
        ok = ok && allow(f, SCMP_SYS(write), {SCMP_A0(SCMP_CMP_EQ, fd)}) &&
             allow(f, SCMP_SYS(writev), {SCMP_A0(SCMP_CMP_EQ, fd)});
    }
    // Memory, never executable: no code can be brought in.
    ok = ok && allow(f, SCMP_SYS(brk)) && allow(f, SCMP_SYS(munmap)) &&
         allow(f, SCMP_SYS(mremap)) && allow(f, SCMP_SYS(madvise)) &&
         allow(f, SCMP_SYS(mmap), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)}) &&
         allow(f, SCMP_SYS(mprotect), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
    // The clock, locks of a single thread, ending: normally, by abort(), by a
    // CPU limit's SIGXCPU, or through the trap handler's return.
    for (int call : {SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday),
                     SCMP_SYS(time), SCMP_SYS(futex), SCMP_SYS(sched_yield), SCMP_SYS(getrandom),
                     SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(rt_sigreturn),
                     SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(sigaltstack),
                     SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(restart_syscall)}) {
        ok = ok && allow(f, call);
    }
    ok =
        ok && allow(f, SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(g_self))});
    // Served by onTrappedCall.
    ok = ok && trap(f, SCMP_SYS(openat)) && trap(f, SCMP_SYS(newfstatat));
#ifdef SYS_open
    ok = ok && trap(f, SCMP_SYS(open));
#endif
    return ok;
}

}  // namespace

bool confineReaderProcess(std::string* why) {
    auto failed = [&](const char* what) {
        if (why) *why = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    // Nothing of the parent's but the upload, the answer pipe and stderr stays open.
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    }
    g_self = getpid();
    // Only an xls file needs them (its first bytes are the OLE2 signature);
    // looking at 8 bytes parses nothing.
    char magic[8] = {};
    if (pread(0, magic, sizeof magic, 0) == 8 &&
        std::memcmp(magic, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) {
        loadConverters();
    }

    struct sigaction action {};
    action.sa_sigaction = onTrappedCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSYS, &action, nullptr) != 0) return failed("sigaction");
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failed("no_new_privs");

    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (filter == nullptr) return failed("seccomp_init");
    const bool built = buildFilter(filter);
    const int loaded = built ? seccomp_load(filter) : -1;
    seccomp_release(filter);
    if (!built) return failed("seccomp rules");
    if (loaded != 0) {
        errno = -loaded;
        return failed("seccomp_load");
    }
    return true;
}

}  // namespace sorvane::import
