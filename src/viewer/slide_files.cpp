/*
 * Proposes names and a folder for saved slides, and writes files so that the target is replaced in
 * one step. The picture name is cut to its last path element and stripped of control characters
 * and colons before the JPEG test decides between keeping the name and putting ".bmp" in place of
 * its extension. The folder comes from the XDG user-dirs file, falling back to home and then to
 * the current folder. WriteFileReplacing writes a temporary file made with mkstemp beside the
 * target, syncs and closes it, then renames it over the target, so a reader sees either the old
 * file or the whole new one.
 */
#include "viewer/slide_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "foundation/exceptions.h"

namespace kv {

namespace {

// Lowers ASCII letters only, so bytes of other encodings pass unchanged and the result does not
// depend on the locale.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string Extension(std::string_view name) {
    // The last dot decides, so "a.tar.JPG" gives ".jpg"; a name without a dot has no extension.
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : Lower(name.substr(dot));
}

std::string Home() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "";
}

}  // namespace

std::string SlideFileName(int slide_index, std::string_view ext) {
    // Slide indexes are 0-based: index 2 with ".pdf" gives "Slide3.pdf".
    return "Slide" + std::to_string(slide_index + 1) + std::string(ext);
}

bool IsJpegName(std::string_view name) {
    const std::string ext = Extension(name);
    return ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif";
}

std::string ProposedPictureName(std::string_view show_name) {
    // Both separators are cut, so "pics\\a.png" and "pics/a.png" both give "a.png".
    const size_t cut = show_name.find_last_of("/\\");
    std::string name(cut == std::string_view::npos ? show_name : show_name.substr(cut + 1));
    // Names from a hostile show: no control characters, and nothing that means a folder.
    std::string clean;
    for (char c : name)
        if (uint8_t(c) >= 0x20 && c != 0x7F && c != ':') clean += c;
    while (!clean.empty() && (clean.back() == ' ' || clean.back() == '.')) clean.pop_back();
    // An empty name, "." or ".." would name a folder or nothing, so no name is proposed.
    if (clean.empty() || clean == "." || clean == "..") return {};
    // Whether the bytes are kept is decided on the name as the show gives it; the name
    // proposed must say the same.
    if (IsJpegName(show_name) && IsJpegName(clean)) return clean;
    const size_t dot = clean.rfind('.');
    // A dot at position 0 counts as no extension: ".hidden" becomes ".hidden.bmp", while
    // "photo.png" becomes "photo.bmp".
    std::string stem = dot == std::string::npos || dot == 0 ? clean : clean.substr(0, dot);
    return stem + ".bmp";
}

std::string PicturesFolder() {
    std::string home = Home();
    std::string folder;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string dirs = (config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::ifstream in(dirs);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        // Only lines that begin exactly with the quoted key count; a later matching line overrides
        // an earlier one.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (const size_t q = value.find('"'); q != std::string::npos) value.resize(q);
        // "$HOME" is five characters, so "$HOME/Pictures" becomes the home folder followed by
        // "/Pictures".
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        // "$HOME/" alone means no pictures folder of its own.
        if (!value.empty() && value[0] == '/' && value != home + "/") folder = value;
    }
    // The folder from the file is used only when it is writable.
    if (!folder.empty() && ::access(folder.c_str(), W_OK) == 0) return folder.back() == '/' ? folder : folder + "/";
    if (!home.empty()) return home.back() == '/' ? home : home + "/";
    return "./";
}

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    // The temporary name is hidden and lies in the target's folder, so the rename stays on one
    // file system; mkstemp replaces the six X's.
    std::string temp = (slash == std::string::npos ? std::string() : folder) + ".kvsave-XXXXXX";
    const auto fail = [&](const std::string& what, int error) {
        throw TCommonException("Cannot write \"" + path + "\": " + what + ": " + std::strerror(error));
    };
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) fail("cannot create the file", errno);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; a write that stores nothing is reported as a full disk.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temp.c_str());
            fail("writing failed", error);
        }
        done += size_t(n);
    }
    // The file as an ordinary new file would get it, not the private mode of a temporary one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // Both fsync and close are checked before the rename, so a write error reported late never
    // replaces the old file; the first error is the one reported.
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (synced || closed) {
        ::unlink(temp.c_str());
        fail("writing failed", synced ? synced : closed);
    }
    // On failure the temporary file is removed, so nothing is left behind.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        fail("cannot replace the file", error);
    }
}

}  // namespace kv
