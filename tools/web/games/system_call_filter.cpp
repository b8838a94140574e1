#include "web/games/system_call_filter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace tolvane {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t Architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t Architecture = AUDIT_ARCH_AARCH64;
#else
#error "the game's system-call filter knows x86-64 and AArch64 only"
#endif

// The calls a game makes through a whole turn and its hand-over (as strace shows them),
// and those a shell or a small program in the companion's place makes.
constexpr int Allowed[] = {
    SYS_read, SYS_write, SYS_readv, SYS_writev, SYS_pread64, SYS_pwrite64, SYS_preadv, SYS_pwritev, SYS_lseek,
    SYS_openat, SYS_close, SYS_close_range, SYS_fstat, SYS_newfstatat, SYS_statx, SYS_faccessat,
    SYS_faccessat2, SYS_readlinkat, SYS_getdents64, SYS_getcwd, SYS_chdir, SYS_fchdir, SYS_umask, SYS_unlinkat,
    SYS_renameat, SYS_renameat2, SYS_mkdirat, SYS_ftruncate, SYS_truncate, SYS_fsync, SYS_fdatasync, SYS_fchmod,
    SYS_fchmodat, SYS_fcntl, SYS_flock, SYS_dup, SYS_dup3, SYS_pipe2, SYS_ioctl, SYS_ppoll, SYS_pselect6,
    SYS_epoll_create1, SYS_epoll_ctl, SYS_epoll_pwait, SYS_mmap, SYS_munmap, SYS_mprotect, SYS_mremap,
    SYS_madvise, SYS_brk, SYS_msync, SYS_mincore, SYS_rt_sigaction, SYS_rt_sigprocmask, SYS_rt_sigreturn,
    SYS_rt_sigpending, SYS_rt_sigtimedwait, SYS_rt_sigsuspend, SYS_sigaltstack, SYS_nanosleep,
    SYS_clock_nanosleep, SYS_clock_gettime, SYS_clock_getres, SYS_gettimeofday, SYS_setitimer, SYS_getitimer,
    SYS_getpid, SYS_getppid, SYS_gettid, SYS_getuid, SYS_geteuid, SYS_getgid, SYS_getegid, SYS_getgroups,
    SYS_getresuid, SYS_getresgid, SYS_getpgid, SYS_setpgid, SYS_getsid, SYS_setsid, SYS_getrlimit,
    SYS_prlimit64, SYS_getrusage, SYS_times, SYS_sysinfo, SYS_uname, SYS_sched_getaffinity, SYS_sched_yield,
    SYS_getcpu, SYS_getrandom, SYS_futex, SYS_set_robust_list, SYS_get_robust_list, SYS_set_tid_address,
    SYS_rseq, SYS_exit, SYS_exit_group, SYS_wait4, SYS_waitid, SYS_execve, SYS_execveat, SYS_statfs,
    SYS_fstatfs, SYS_fadvise64, SYS_sendfile, SYS_copy_file_range, SYS_getxattr, SYS_lgetxattr, SYS_fgetxattr,
    SYS_getpriority,
#if defined(__x86_64__)
    SYS_open, SYS_stat, SYS_lstat, SYS_access, SYS_readlink, SYS_getdents, SYS_unlink, SYS_rename, SYS_mkdir,
    SYS_rmdir, SYS_chmod, SYS_dup2, SYS_pipe, SYS_poll, SYS_select, SYS_epoll_wait, SYS_pause, SYS_alarm,
    SYS_time, SYS_getpgrp, SYS_fork, SYS_vfork, SYS_arch_prctl,
#endif
};

constexpr std::size_t AllowedCount = sizeof Allowed / sizeof Allowed[0];

// A new process with a namespace of its own is no game's.
constexpr std::uint32_t NewNamespaces =
    CLONE_NEWNS | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWCGROUP;

constexpr std::uint32_t argumentLow(int n) { return std::uint32_t(offsetof(seccomp_data, args) + 8 * n); }

constexpr sock_filter statement(std::uint16_t code, std::uint32_t k) { return BPF_STMT(code, k); }
constexpr sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t yes, std::uint8_t no)
{
    return BPF_JUMP(code, k, yes, no);
}

constexpr std::uint32_t Allow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t Unknown = SECCOMP_RET_ERRNO | ENOSYS;
constexpr std::uint32_t Refused = SECCOMP_RET_ERRNO | EPERM;

// The program: the architecture, then each allowed call, then the calls allowed only
// with some arguments. Built on the stack, with no allocation, between fork and exec.
struct Program {
    // Two instructions a call, and 25 for the rest.
    sock_filter code[2 * AllowedCount + 25];
    unsigned short length = 0;

    void add(sock_filter instruction) { code[length++] = instruction; }
};

Program makeProgram(pid_t leader)
{
    Program p;
    const std::uint32_t group = std::uint32_t(leader);
    const std::uint32_t negative = std::uint32_t(-leader);
    p.add(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    p.add(jump(BPF_JMP | BPF_JEQ | BPF_K, Architecture, 1, 0));
    p.add(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    p.add(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
    // The x32 calls are another table of the same architecture.
    p.add(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1));
    p.add(statement(BPF_RET | BPF_K, Unknown));
#endif
    for (int call : Allowed) {
        p.add(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call), 0, 1));
        p.add(statement(BPF_RET | BPF_K, Allow));
    }
    // clone: a process or a thread, never in new namespaces.
    p.add(jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 4));
    p.add(statement(BPF_LD | BPF_W | BPF_ABS, argumentLow(0)));
    p.add(jump(BPF_JMP | BPF_JSET | BPF_K, NewNamespaces, 0, 1));
    p.add(statement(BPF_RET | BPF_K, Refused));
    p.add(statement(BPF_RET | BPF_K, Allow));
    // kill: its own group, or itself as the group's leader (0 is the caller's group).
    p.add(jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_kill, 0, 6));
    p.add(statement(BPF_LD | BPF_W | BPF_ABS, argumentLow(0)));
    p.add(jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 2, 0));
    p.add(jump(BPF_JMP | BPF_JEQ | BPF_K, group, 1, 0));
    p.add(jump(BPF_JMP | BPF_JEQ | BPF_K, negative, 0, 1));
    p.add(statement(BPF_RET | BPF_K, Allow));
    p.add(statement(BPF_RET | BPF_K, Refused));
    // tgkill: the threads of the group's leader (how the C library raises a signal).
    p.add(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    p.add(jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_tgkill, 0, 4));
    p.add(statement(BPF_LD | BPF_W | BPF_ABS, argumentLow(0)));
    p.add(jump(BPF_JMP | BPF_JEQ | BPF_K, group, 0, 1));
    p.add(statement(BPF_RET | BPF_K, Allow));
    p.add(statement(BPF_RET | BPF_K, Refused));
    p.add(statement(BPF_RET | BPF_K, Unknown));
    return p;
}

}  // namespace

bool confineGame(pid_t leader)
{
    const Program program = makeProgram(leader);
    const sock_fprog filter{program.length, const_cast<sock_filter*>(program.code)};
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

bool forbidNewPrivileges()
{
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

}  // namespace tolvane
