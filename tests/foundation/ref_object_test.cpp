/*
 * Tests for the reference-counted base class. Free lowers a shared count and disposes only at
 * zero, and TRef holders add and release one count each, including across a move into a base-typed
 * holder. Dispose faults, either skipping the inherited Dispose or throwing from it, surface as an
 * EAbort assertion plus one debug line. The same faults produce only the debug line when a holder
 * releases the object. The last test checks default exception messages and class names.
 */
#include "foundation/ref_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/assertion.h"
#include "foundation/exceptions.h"
#include "foundation/ref_ptr.h"

namespace kv {
namespace {

// Counts Counted disposals; every test that reads it resets it first, since all tests share one
// process.
int g_disposed = 0;

class Counted : public TRefObject {
protected:
    // Counts the disposal, then chains to the inherited Dispose as required, unlike
    // ForgetsInherited.
    void Dispose() override {
        ++g_disposed;
        TRefObject::Dispose();
    }
};

class ForgetsInherited : public TRefObject {
protected:
    void Dispose() override {}  // does not call the inherited Dispose
};

class ThrowsInDispose : public TRefObject {
protected:
    void Dispose() override {
        TRefObject::Dispose();
        throw EStreamError();
    }
};

// Routes debug output into lines for its lifetime and restores the empty sink on destruction, so
// each loop iteration sees only its own output.
struct CaptureDebugOutput {
    std::vector<std::string> lines;
    CaptureDebugOutput() {
        SetDebugOutputSink([this](const std::string& s) { lines.push_back(s); });
    }
    ~CaptureDebugOutput() { SetDebugOutputSink({}); }
};

TEST(RefObject, FreeOfSharedObjectOnlyLowersCount) {
    g_disposed = 0;
    auto* obj = new Counted();
    // A new object starts at a count of 1, so AddRef returns 2 and the first Free only drops it
    // back to 1.
    EXPECT_EQ(obj->AddRef(), 2);
    obj->Free();
    EXPECT_EQ(g_disposed, 0);
    EXPECT_EQ(obj->RefCount(), 1);
    obj->Free();
    EXPECT_EQ(g_disposed, 1);
}

TEST(RefObject, RefHolderReleasesOnce) {
    g_disposed = 0;
    {
        TRef<Counted> a = MakeRef<Counted>();
        TRef<Counted> b = a;
        EXPECT_EQ(a->RefCount(), 2);
        // The move empties b and hands its reference to base, so the count stays 2; leaving the
        // scope releases a and base, disposing once.
        TRef<TRefObject> base = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->RefCount(), 2);
    }
    EXPECT_EQ(g_disposed, 1);
}

TEST(RefObject, DestructionChecksReportAsAssertions) {
    struct Case {
        TRefObject* obj;
        std::string expected;
    };
    std::vector<Case> cases = {
        {new ForgetsInherited(), "Error: inherited ForgetsInherited.Dispose not called!"},
        {new ThrowsInDispose(), "Unhandled Exception at \"ThrowsInDispose\" Disposing"},
    };
    // Each case must yield exactly one debug line as well as the EAbort.
    for (auto& c : cases) {
        CaptureDebugOutput capture;
        try {
            c.obj->Free();
            ADD_FAILURE() << "no assertion for " << c.expected;
        } catch (const EAbort& e) {
            std::string text = e.Message();
            EXPECT_NE(text.find("Asseertion with message: '" + c.expected + "' (VxLib\\Win32\\SysObj2, line: "),
                      std::string::npos)
                << text;
        }
        ASSERT_EQ(capture.lines.size(), 1u);
    }
}

TEST(RefObject, RefHolderSwallowsSilentDestructionFailure) {
    CaptureDebugOutput capture;
    { TRef<ForgetsInherited> r = MakeRef<ForgetsInherited>(); }
    EXPECT_EQ(capture.lines.size(), 1u);
}

TEST(Exceptions, DefaultMessagesAndClassNames) {
    EXPECT_EQ(EStreamReadError().Message(), "Vexlon Exception: \"EStreamReadError\"");
    EXPECT_EQ(TCommonException().Message(), "Vexlon Exception: \"TCommonException\"");
    EXPECT_EQ(EStreamError("Insufficient Source Size").Message(), "Insufficient Source Size");
    EXPECT_STREQ(EMutexTakeOwnershipError().ClassName(), "EMutexTakeOwnershipError");
    // EFileOpenError keeps the name as its message, while EFileReadError with an empty name falls
    // back to the system text for code 2.
    EXPECT_EQ(EFileOpenError("show.kvshow", 2).Message(), "show.kvshow");
    EXPECT_EQ(EFileReadError({}, 2).Message(), SystemErrorText(2));
    EXPECT_EQ(EFileReadError({}, 2).Code(), 2);
    EXPECT_EQ(EAbort().Message(), "");
}

}  // namespace
}  // namespace kv
