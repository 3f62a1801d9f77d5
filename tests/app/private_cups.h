// A CUPS scheduler of the test's own: its configuration, spool and socket in a private folder,
// reached through CUPS_SERVER, never the machine's scheduler. Each queue it gets is raw, or has a
// PPD whose only filter passes the PDF through, and a three-line backend that copies the job's
// file where the queue's device names it.
// Needs root (cupsd drops to the user lp for backends) and the cups-daemon package.
#pragma once
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

struct PrivateCups {
    std::string dir;  // the scheduler's folder
    pid_t pid = -1;

    ~PrivateCups() { Stop(); }

    // False with the reason when no scheduler can be started here.
    bool Start(std::string& why) {
        namespace fs = std::filesystem;
        if (geteuid() != 0) { why = "a private cupsd needs root"; return false; }
        if (!fs::exists("/usr/sbin/cupsd")) { why = "cupsd is not installed (cups-daemon)"; return false; }
        if (!fs::exists("/usr/lib/cups/daemon/cups-exec")) { why = "/usr/lib/cups/daemon is missing"; return false; }
        if (!fs::exists("/usr/sbin/lpadmin")) { why = "lpadmin is not installed (cups-client)"; return false; }
        // A short folder: the socket's path must fit a socket address.
        char tmpl[] = "/tmp/txcups-XXXXXX";
        if (!mkdtemp(tmpl)) { why = "no private folder"; return false; }
        dir = tmpl;
        chmod(dir.c_str(), 0755);  // lp reaches the backends through it
        for (const char* d : {"bin/backend", "spool/tmp", "cache", "state", "log", "conf"})
            fs::create_directories(dir + "/" + d);
        chmod((dir + "/spool/tmp").c_str(), 01777);
        fs::copy("/usr/lib/cups/daemon", dir + "/bin/daemon", fs::copy_options::recursive);
        const std::string backend = dir + "/bin/backend/capture";
        std::ofstream(backend) << "#!/bin/sh\n"
                                  "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Test capture\"'; exit 0; }\n"
                                  "cp \"$6\" \"${DEVICE_URI#capture:}\"\n";
        chmod(backend.c_str(), 0755);
        std::ofstream(dir + "/cupsd.conf") << "Listen " << dir << "/sock\nLogLevel warn\nBrowsing Off\n"
                                              "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                              "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n";
        std::ofstream(dir + "/cups-files.conf")
            << "User lp\nGroup lp\nSystemGroup root\nServerRoot " << dir << "/conf\nServerBin " << dir
            << "/bin\nDataDir /usr/share/cups\nRequestRoot " << dir << "/spool\nCacheDir " << dir
            << "/cache\nStateDir " << dir << "/state\nTempDir " << dir << "/spool/tmp\nAccessLog " << dir
            << "/log/access_log\nErrorLog " << dir << "/log/error_log\nPageLog " << dir << "/log/page_log\n";
        pid = fork();
        if (pid == 0) {
            setsid();
            const std::string c = dir + "/cupsd.conf", s = dir + "/cups-files.conf";
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", c.c_str(), "-s", s.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) { why = "fork failed"; return false; }
        const std::string sock = dir + "/sock";
        setenv("CUPS_SERVER", sock.c_str(), 1);
        for (int i = 0; i < 100 && !fs::exists(sock); ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                why = "cupsd ended at once; see " + dir + "/log/error_log";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!fs::exists(sock)) { why = "cupsd made no socket"; return false; }
        return true;
    }

    // A queue whose jobs are copied to `outPath`; its folder is made writable for lp. Raw, or
    // described by the PPD text `ppd` (its media, margins and resolution; the PDF passes through).
    bool AddQueue(const std::string& name, const std::string& outPath, bool makeDefault = false,
                  const std::string& ppd = "") {
        namespace fs = std::filesystem;
        const fs::path folder = fs::path(outPath).parent_path();
        fs::create_directories(folder);
        chmod(folder.c_str(), 0777);
        std::string model = "-m raw";
        if (!ppd.empty()) {
            const std::string file = dir + "/" + name + ".ppd";
            std::ofstream(file) << ppd;
            model = "-P '" + file + "'";
        }
        std::string cmd = "/usr/sbin/lpadmin -p '" + name + "' -E -v 'capture:" + outPath + "' " + model + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return false;
        if (makeDefault && std::system(("/usr/sbin/lpadmin -d '" + name + "' >/dev/null 2>&1").c_str()) != 0) return false;
        return true;
    }

    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        unsetenv("CUPS_SERVER");
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
            dir.clear();
        }
    }
};
