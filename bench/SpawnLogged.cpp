/*
 * Starts a child without waiting for it; the caller gets its pid and has to reap it.
 */
#include "SpawnLogged.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

std::optional<pid_t> SpawnLogged(std::vector<std::string> words, const std::string &log)
{
    // These pointers lead into the by-value copy of the words, which must stay unchanged until the
    // spawn.
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // The order matters: standard error duplicates standard output only after that has become the
    // log.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // The error number is returned, not left in errno.
    if (error != 0) {
        std::fprintf(stderr, "wixen_bench: cannot start %s: %s\n", argv[0], std::strerror(error));
        return std::nullopt;
    }
    return pid;
}
