#pragma once
// The exception family. Exception is the root of every error the system raises itself;
// TCommonException is the base of the system's own errors, whose default message names
// the class: Vexlon Exception: "EStreamReadError".

#include <cstdint>
#include <exception>
#include <string>

namespace kv {

class Exception : public std::exception {
public:
    explicit Exception(std::string message = {});
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    // Class name as shown in error texts.
    virtual const char* ClassName() const noexcept { return "Exception"; }
    // Code address near where the exception was created (for the error display).
    const void* Address() const noexcept { return address_; }

protected:
    void SetMessage(std::string message) { message_ = std::move(message); }

private:
    std::string message_;
    const void* address_ = nullptr;
};

// Declares an exception class with a fixed class name.
#define KV_EXCEPTION_CLASS(Name, Base)                                           \
    class Name : public Base {                                                   \
    public:                                                                      \
        explicit Name(std::string message = {}) : Base(std::move(message), #Name) {} \
        const char* ClassName() const noexcept override { return #Name; }        \
                                                                                 \
    protected:                                                                   \
        Name(std::string message, const char* cls) : Base(std::move(message), cls) {} \
    }

// Plain exceptions without a default text of their own: they keep the given message.
class TPlainException : public Exception {
public:
    explicit TPlainException(std::string message = {}) : Exception(std::move(message)) {}

protected:
    TPlainException(std::string message, const char*) : Exception(std::move(message)) {}
};

class TCommonException : public Exception {
public:
    explicit TCommonException(std::string message = {})
        : TCommonException(std::move(message), "TCommonException") {}
    const char* ClassName() const noexcept override { return "TCommonException"; }

protected:
    // An empty message becomes: Vexlon Exception: "<cls>"
    TCommonException(std::string message, const char* cls);
};

KV_EXCEPTION_CLASS(EStreamError, TCommonException);
KV_EXCEPTION_CLASS(EStreamReadError, EStreamError);
KV_EXCEPTION_CLASS(EStreamWriteError, EStreamError);
KV_EXCEPTION_CLASS(EStreamSeekError, EStreamError);
KV_EXCEPTION_CLASS(EThreadError, TCommonException);
KV_EXCEPTION_CLASS(EMutexTakeOwnershipError, EThreadError);
KV_EXCEPTION_CLASS(EConvertError, TCommonException);
KV_EXCEPTION_CLASS(ETimerError, TCommonException);
KV_EXCEPTION_CLASS(EInvalidChar, TCommonException);
KV_EXCEPTION_CLASS(EIncorrectPositionValue, TCommonException);
KV_EXCEPTION_CLASS(EJPEG, TCommonException);

KV_EXCEPTION_CLASS(EZLibError, TPlainException);
KV_EXCEPTION_CLASS(EZDecompressionError, TPlainException);
KV_EXCEPTION_CLASS(EInvalidJPEGHeader, TPlainException);
KV_EXCEPTION_CLASS(EInvalidIPTCData, TPlainException);
KV_EXCEPTION_CLASS(EPrinter, TPlainException);
// The silent exception: the error display shows nothing for it.
KV_EXCEPTION_CLASS(EAbort, TPlainException);

// File system failures carry the operating-system error code (errno). Without a code
// the calling thread's errno is taken; without a message the system's text for the code.
class EFileError : public Exception {
public:
    explicit EFileError(std::string message = {}, int code = -1)
        : EFileError(std::move(message), code, "EFileError") {}
    int Code() const noexcept { return code_; }
    const char* ClassName() const noexcept override { return "EFileError"; }

protected:
    EFileError(std::string message, int code, const char* cls);

private:
    int code_;
};

#define KV_FILE_EXCEPTION_CLASS(Name, Base)                                        \
    class Name : public Base {                                                     \
    public:                                                                        \
        explicit Name(std::string message = {}, int code = -1)                     \
            : Base(std::move(message), code, #Name) {}                             \
        const char* ClassName() const noexcept override { return #Name; }          \
                                                                                   \
    protected:                                                                     \
        Name(std::string message, int code, const char* cls)                       \
            : Base(std::move(message), code, cls) {}                               \
    }

KV_FILE_EXCEPTION_CLASS(EFileOpenError, EFileError);  // message: the file name
KV_FILE_EXCEPTION_CLASS(EFileSeekError, EFileError);
KV_FILE_EXCEPTION_CLASS(EFileReadError, EFileError);
KV_FILE_EXCEPTION_CLASS(EFileWriteError, EFileError);
KV_FILE_EXCEPTION_CLASS(EFileAccessError, EFileError);
KV_FILE_EXCEPTION_CLASS(EFolderError, EFileError);
KV_FILE_EXCEPTION_CLASS(EFolderAccessDenied, EFolderError);
KV_FILE_EXCEPTION_CLASS(EFolderNotFound, EFolderError);

// The system's text for an operating-system error code.
std::string SystemErrorText(int code);

}  // namespace kv
