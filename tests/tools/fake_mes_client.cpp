// A stand-in for the factory's MES client, for the station's tests. It
// answers a WWN query on its standard output the way the real client does,
// and its environment makes it misbehave:
//   FAKE_MES_RECORD   file that receives its pid, then each argument on a line
//   FAKE_MES_HELPER   file that receives the pid of a helper it starts first,
//                     which lives until it is killed
//   FAKE_MES_REPLY    the reply to print (default "MES_OK:5000C500A1B2C3D4")
//   FAKE_MES_SILENT   1: print nothing
//   FAKE_MES_REPLY_SIZE the reply file grown to this many bytes after the
//                     reply, sparse (status 9 when it cannot be)
//   FAKE_MES_DELAY_MS wait this long before answering
//   FAKE_MES_HANG     1: never end
//   FAKE_MES_EXIT     the exit status (default 0)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const char* Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

void Record(const char* file, pid_t pid, int argc, char** argv) {
    if (std::FILE* f = std::fopen(file, "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(pid));
        for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* helper = std::getenv("FAKE_MES_HELPER")) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) ::pause();
        }
        Record(helper, pid, 0, argv);
    }
    if (const char* record = std::getenv("FAKE_MES_RECORD")) Record(record, ::getpid(), argc, argv);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(Env("FAKE_MES_DELAY_MS", "0"))));
    if (std::string(Env("FAKE_MES_HANG", "0")) == "1")
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (std::string(Env("FAKE_MES_SILENT", "0")) != "1") std::printf("%s\n", Env("FAKE_MES_REPLY", "MES_OK:5000C500A1B2C3D4"));
    if (const char* size = std::getenv("FAKE_MES_REPLY_SIZE")) {
        std::fflush(stdout);
        if (::ftruncate(STDOUT_FILENO, static_cast<off_t>(std::strtoll(size, nullptr, 10))) != 0) return 9;
    }
    return std::atoi(Env("FAKE_MES_EXIT", "0"));
}
