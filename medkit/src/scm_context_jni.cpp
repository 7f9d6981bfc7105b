// Native methods of the Java class ua.velmar.scm.ScmContext: each reads the context handle from the
// object's "hCtx" field, calls the C interface and turns results into Java strings, byte arrays,
// ScmSlotId and ScmMediaInfo objects; a failure status is thrown as ScmException(status).
#include "medkit_context_impl.h"
#include "p11_text_impl.h"

#include <medkit/medkit.h>
#include <platform/secure_zero.h>

#include <jni.h>

#if defined(MEDKIT_JNI_GENERATED_HEADER)
#include "ua_velmar_scm_ScmContext.h"
#endif

#include <cstdint>
#include <cstring>
#include <vector>

using tev::scm::medkitGuard;

namespace {

// Lets Java code drive the C interface through an object that stores its context handle as a
// number. A typical native reads the handle, converts its Java arguments, calls the C function
// inside runThrowing and builds a Java result. Two kinds of failure travel separately: a non-zero
// status becomes a ScmException, while a failed virtual machine call leaves its own exception
// pending and the body returns 0 so that it is not replaced. Holder classes release borrowed
// strings and arrays on every path, and buffers with container contents are wiped before they are
// freed.
constexpr char kExceptionClass[] = "ua/velmar/scm/ScmException";
constexpr char kSlotIdClass[] = "ua/velmar/scm/ScmSlotId";
constexpr char kMediaInfoClass[] = "ua/velmar/scm/ScmMediaInfo";
// The constructor takes media type, slot id and name in this order. NewObject does not check its
// arguments against the descriptor, so both must change together.
constexpr char kSlotIdInit[] = "(IJLjava/lang/String;)V";
constexpr char kMediaInfoInit[] =
    "(JJLjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;JJJI)V";
constexpr std::uint32_t kJavaListRoom = 32;
constexpr std::uint32_t kStatusTextSize = 512;
constexpr std::uint32_t kRussianLanguage = 1049;

// Throws ScmException(status); nothing when the class or its constructor cannot be found.
void throwScmException(JNIEnv* env, std::uint32_t status)
{
    // When the class or constructor lookup fails, the virtual machine's own exception stays
    // pending instead.
    const jclass cls = env->FindClass(kExceptionClass);
    if (cls == nullptr) {
        return;
    }
    const jmethodID init = env->GetMethodID(cls, "<init>", "(I)V");
    if (init != nullptr) {
        // The cast keeps the bits, so a status with the top bit set is negative in Java:
        // 0xC0000001 arrives as -1073741823.
        if (const jobject e = env->NewObject(cls, init, static_cast<jint>(status))) {
            // Throw only marks the exception as pending; native code runs on, so callers must
            // return soon afterwards.
            env->Throw(static_cast<jthrowable>(e));
            env->DeleteLocalRef(e);
        }
    }
    env->DeleteLocalRef(cls);
}

// The context handle held in "hCtx" (its low 32 bits). found is false when the field is missing
// (the virtual machine's own exception is then pending).
medkit_ctx readHandle(JNIEnv* env, jobject self, bool& found)
{
    const jclass cls = env->GetObjectClass(self);
    const jfieldID field = cls != nullptr ? env->GetFieldID(cls, "hCtx", "J") : nullptr;
    if (cls != nullptr) {
        env->DeleteLocalRef(cls);
    }
    found = field != nullptr;
    if (!found) {
        return nullptr;
    }
    // Identifiers fit in 32 bits, so dropping the upper half loses nothing and undoes a sign
    // extension: 0xFFFFFFFF90000000 gives 0x90000000.
    const auto value = static_cast<std::uint32_t>(env->GetLongField(self, field));
    return reinterpret_cast<medkit_ctx>(static_cast<std::uintptr_t>(value));
}

// A Java string's modified UTF-8 characters, released with the holder.
class Utf8Chars
{
public:
    // A null string gives a null pointer without an exception, whereas a null pointer for a real
    // string means that the virtual machine failed. Callers test the jstring first to keep the two
    // cases apart.
    Utf8Chars(JNIEnv* env, jstring s)
        : env_(env), s_(s), p_(s != nullptr ? env->GetStringUTFChars(s, nullptr) : nullptr)
    {
    }
    ~Utf8Chars()
    {
        if (p_ != nullptr) {
            env_->ReleaseStringUTFChars(s_, p_);
        }
    }
    // A copy would release the same characters twice.
    Utf8Chars(const Utf8Chars&) = delete;
    Utf8Chars& operator=(const Utf8Chars&) = delete;
    const char* get() const { return p_; }

private:
    JNIEnv* env_;
    jstring s_;
    const char* p_;
};

// A Java byte array's elements, released with mode 0 with the holder.
class ByteElements
{
public:
    // The array must not be null, as it goes straight to the virtual machine; the natives test it
    // beforehand.
    ByteElements(JNIEnv* env, jbyteArray a) : env_(env), a_(a), p_(env->GetByteArrayElements(a, nullptr)) {}
    ~ByteElements()
    {
        if (p_ != nullptr) {
            // Mode 0 copies the elements back if they were a copy, and frees that copy. Access is
            // read-only through get(), so the Java array keeps its contents.
            env_->ReleaseByteArrayElements(a_, p_, 0);
        }
    }
    ByteElements(const ByteElements&) = delete;
    ByteElements& operator=(const ByteElements&) = delete;
    const jbyte* get() const { return p_; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(env_->GetArrayLength(a_)); }

private:
    JNIEnv* env_;
    jbyteArray a_;
    jbyte* p_;
};

// A code page 1251 text as a Java string (null when the virtual machine cannot make it).
jstring javaText(JNIEnv* env, const char* text)
{
    // NewStringUTF expects modified UTF-8. It differs from plain UTF-8 only for NUL and characters
    // above U+FFFF, and a code page 1251 C string yields neither.
    return env->NewStringUTF(tev::scm::cp1251ToUtf8(text).c_str());
}

// Builds a token entry from an ScmSlotId object's "id" and "name" (media type 0), the name
// converted to code page 1251 and cut to the entry's room. MEDKIT_E_BAD_PARAMETER for a null
// object or name, or an id that is no 32-bit slot; 0 with no entry when the VM failed (its
// exception pending).
std::uint32_t slotRecord(JNIEnv* env, jobject slot, ScmSlotId& record, bool& vmFailed)
{
    // Callers must test both results: status 0 together with vmFailed set means that the record
    // cannot be used.
    vmFailed = false;
    if (slot == nullptr) {
        return MEDKIT_E_BAD_PARAMETER;
    }
    const jclass cls = env->GetObjectClass(slot);
    // The second lookup is skipped when the first fails, because JNI does not allow it with an
    // exception pending.
    const jfieldID idField = env->GetFieldID(cls, "id", "J");
    const jfieldID nameField =
        idField != nullptr ? env->GetFieldID(cls, "name", "Ljava/lang/String;") : nullptr;
    env->DeleteLocalRef(cls);
    if (nameField == nullptr) {
        vmFailed = true;
        return 0;
    }
    const jlong id = env->GetLongField(slot, idField);
    const auto name = static_cast<jstring>(env->GetObjectField(slot, nameField));
    if (name == nullptr) {
        return MEDKIT_E_BAD_PARAMETER;
    }
    // Java holds the slot as a signed 64-bit number, so -1 and 0x100000000 are refused while
    // 0xFFFFFFFF still passes.
    if (id < 0 || id > 0xFFFFFFFFll) {
        env->DeleteLocalRef(name);
        return MEDKIT_E_BAD_PARAMETER;
    }
    // Clearing the record sets the media type to 0 and leaves no stray stack bytes after a short
    // name.
    std::memset(&record, 0, sizeof record);
    record.slotId = static_cast<std::uint32_t>(id);
    {
        // The inner block ends the holder before the name's local reference is deleted, since the
        // release still needs that reference.
        const Utf8Chars chars(env, name);
        if (chars.get() == nullptr) {
            vmFailed = true;
        } else {
            // This reverses the conversion javaText made when the list was handed out. Trailing
            // blanks are cut on the way.
            tev::scm::copyP11Text(reinterpret_cast<const unsigned char*>(chars.get()),
                                  std::strlen(chars.get()), record.name, sizeof record.name);
        }
    }
    env->DeleteLocalRef(name);
    return 0;
}

// Runs a native's body under the guard and throws its failure status.
template <class F> void runThrowing(JNIEnv* env, F&& body)
{
    // Exceptions thrown in C++ become statuses here, so none crosses into the virtual machine. A
    // body that returns 0 after a failed JNI call leaves the pending exception for Java to see.
    const std::uint32_t status = medkitGuard(body);
    if (status != 0 && !env->ExceptionCheck()) {
        throwScmException(env, status);
    }
}

// A new Java byte array of the bytes (null when the VM cannot make it), the bytes then wiped.
jbyteArray javaBytes(JNIEnv* env, std::vector<std::uint8_t>& bytes, std::uint32_t length)
{
    // length may be below the vector's size; only that many bytes reach Java, but the whole vector
    // is wiped, even when no array could be made.
    const jbyteArray array = env->NewByteArray(static_cast<jsize>(length));
    if (array != nullptr && length > 0) {
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(length),
                                reinterpret_cast<const jbyte*>(bytes.data()));
    }
    kvo::platform::secureZero(bytes.data(), bytes.size());
    return array;
}

// A container length a Java array can hold.
constexpr std::uint32_t kMaxJavaArray = 0x7FFFFFF0u;

} // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_ua_velmar_scm_ScmContext_map_1status_1to_1text(JNIEnv* env, jobject,
                                                                              jint status)
{
    char text[kStatusTextSize];
    // The text comes back cut to the buffer and ended with a NUL, so it can be converted without
    // checking a status.
    medkit_get_status_text(static_cast<std::uint32_t>(status), kRussianLanguage, text, sizeof text);
    return javaText(env, text);
}

// The same function under the name with a leading underscore.
JNIEXPORT jstring JNICALL _Java_ua_velmar_scm_ScmContext_map_1status_1to_1text(JNIEnv* env, jobject self,
                                                                               jint status)
    __attribute__((alias("Java_ua_velmar_scm_ScmContext_map_1status_1to_1text")));

JNIEXPORT jlong JNICALL Java_ua_velmar_scm_ScmContext_medkit_1create_1ctx(JNIEnv* env, jobject, jint type)
{
    medkit_ctx ctx = nullptr;
    const std::uint32_t status = medkit_create_ctx(&ctx, static_cast<std::uint32_t>(type));
    if (status != 0) {
        throwScmException(env, status);
        return 0;
    }
    // The identifier has at most 32 bits, so the Java number is never negative.
    return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(ctx));
}

JNIEXPORT jlong JNICALL Java_ua_velmar_scm_ScmContext_medkit_1create_1ctx_1pkcs11_1generic(JNIEnv* env,
                                                                                           jobject, jint type,
                                                                                           jstring module)
{
    medkit_ctx ctx = nullptr;
    // The file name is taken as UTF-16 and converted to code page 1251, unlike the PINs and
    // labels, which are passed on as modified UTF-8.
    runThrowing(env, [&]() -> std::uint32_t {
        if (module == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        // The length is taken separately because the characters from GetStringChars need not end
        // with a NUL.
        const jsize n = env->GetStringLength(module);
        const jchar* chars = env->GetStringChars(module, nullptr);
        if (chars == nullptr) {
            return 0;
        }
        std::string file;
        // The conversion allocates and may throw. The characters are released before the exception
        // goes on to the guard, which turns it into a status.
        try {
            file = tev::scm::utf16ToCp1251(reinterpret_cast<const char16_t*>(chars),
                                           static_cast<std::size_t>(n));
        } catch (...) {
            env->ReleaseStringChars(module, chars);
            throw;
        }
        env->ReleaseStringChars(module, chars);
        return medkit_create_ctx_pkcs11_generic(&ctx, static_cast<std::uint32_t>(type), file.c_str());
    });
    // After a failure ctx is still null, so Java gets 0 along with the exception.
    return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(ctx));
}

JNIEXPORT void JNICALL Java_ua_velmar_scm_ScmContext_close_1ctx(JNIEnv* env, jobject self)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    // Null covers both a missing field and a handle already cleared, so closing a second time does
    // nothing.
    if (ctx == nullptr) {
        return;
    }
    // The status is dropped: a handle that is no longer live is still cleared from the object.
    medkit_destroy_ctx(ctx);
    const jclass cls = env->GetObjectClass(self);
    // readHandle has just found this field, so the lookup is expected to succeed. With 0 stored,
    // later calls no longer pass on the old identifier.
    env->SetLongField(self, env->GetFieldID(cls, "hCtx", "J"), 0);
    env->DeleteLocalRef(cls);
}

JNIEXPORT jobjectArray JNICALL Java_ua_velmar_scm_ScmContext_get_1media_1list(JNIEnv* env, jobject self)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    // Only a missing field ends the call here. A zero handle goes on to the C function, whose
    // MEDKIT_E_BAD_CONTEXT is then thrown.
    if (!found) {
        return nullptr;
    }
    ScmSlotId list[kJavaListRoom];
    // On input count is the room in list, on output the number of entries filled.
    std::uint32_t count = kJavaListRoom;
    const std::uint32_t status = medkit_get_media_list(ctx, list, &count);
    if (status != 0) {
        throwScmException(env, status);
        return nullptr;
    }
    const jclass cls = env->FindClass(kSlotIdClass);
    if (cls == nullptr) {
        return nullptr;
    }
    const jobjectArray array = env->NewObjectArray(static_cast<jsize>(count), cls, nullptr);
    // A null init stands for a failed array as well as a missing constructor; either way an
    // exception is pending.
    const jmethodID init = array != nullptr ? env->GetMethodID(cls, "<init>", kSlotIdInit) : nullptr;
    if (init == nullptr) {
        env->DeleteLocalRef(cls);
        return nullptr;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const jstring name = javaText(env, list[i].name);
        if (name == nullptr) {
            env->DeleteLocalRef(cls);
            return nullptr;
        }
        const jobject entry = env->NewObject(cls, init, static_cast<jint>(list[i].mediaType),
                                             static_cast<jlong>(list[i].slotId), name);
        // References are dropped in each round because JNI guarantees room for only 16 local
        // references, and 32 entries with two each would need 64.
        env->DeleteLocalRef(name);
        if (entry == nullptr) {
            env->DeleteLocalRef(cls);
            return nullptr;
        }
        // The array now keeps the entry alive, so its local reference can go.
        env->SetObjectArrayElement(array, static_cast<jsize>(i), entry);
        env->DeleteLocalRef(entry);
    }
    env->DeleteLocalRef(cls);
    return array;
}

JNIEXPORT jobject JNICALL Java_ua_velmar_scm_ScmContext_get_1media_1info(JNIEnv* env, jobject self,
                                                                         jobject slot)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    if (!found) {
        return nullptr;
    }
    ScmMediaInfo info{};
    bool vmFailed = false;
    // A zero handle is reported before the slot object is examined, so it takes precedence over a
    // bad slot.
    std::uint32_t status = ctx == nullptr ? MEDKIT_E_BAD_CONTEXT : 0;
    if (status == 0) {
        ScmSlotId record;
        status = slotRecord(env, slot, record, vmFailed);
        // Tested before the status, which is 0 in this case and would otherwise let an unfilled
        // record through.
        if (vmFailed) {
            return nullptr;
        }
        // The C function writes no more than cbSize bytes, so the full size is needed to receive
        // every field.
        info.cbSize = sizeof info;
        if (status == 0) {
            status = medkit_get_media_info(ctx, &record, &info);
        }
    }
    if (status != 0) {
        throwScmException(env, status);
        return nullptr;
    }
    const jclass cls = env->FindClass(kMediaInfoClass);
    const jmethodID init = cls != nullptr ? env->GetMethodID(cls, "<init>", kMediaInfoInit) : nullptr;
    if (init == nullptr) {
        return nullptr;
    }
    const jstring manufacturer = javaText(env, info.manufacturer);
    const jstring label = javaText(env, info.label);
    const jstring model = javaText(env, info.model);
    const jstring serial = javaText(env, info.serial);
    jobject result = nullptr;
    // The object is built only from four valid strings; otherwise null is returned with the
    // virtual machine's exception pending.
    if (manufacturer != nullptr && label != nullptr && model != nullptr && serial != nullptr) {
        // The order must follow kMediaInfoInit: two memory sizes, four texts, flags, two PIN
        // lengths and the media type.
        result = env->NewObject(cls, init, static_cast<jlong>(info.freePrivateMemory),
                                static_cast<jlong>(info.freePublicMemory), manufacturer, label, model, serial,
                                static_cast<jlong>(info.flags), static_cast<jlong>(info.minPinLength),
                                static_cast<jlong>(info.maxPinLength), static_cast<jint>(info.mediaType));
    }
    for (const jstring s : {manufacturer, label, model, serial}) {
        if (s != nullptr) {
            env->DeleteLocalRef(s);
        }
    }
    env->DeleteLocalRef(cls);
    return result;
}

JNIEXPORT void JNICALL Java_ua_velmar_scm_ScmContext_open_1session(JNIEnv* env, jobject self, jobject slot,
                                                                   jboolean readOnly)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    // Here a zero handle returns without an exception, unlike in the natives that test only found.
    if (ctx == nullptr) {
        return;
    }
    runThrowing(env, [&]() -> std::uint32_t {
        ScmSlotId record;
        bool vmFailed = false;
        const std::uint32_t status = slotRecord(env, slot, record, vmFailed);
        // When the virtual machine failed, status is 0, so runThrowing leaves the pending
        // exception alone.
        if (status != 0 || vmFailed) {
            return status;
        }
        return medkit_open_session(ctx, &record, readOnly ? 1 : 0);
    });
}

JNIEXPORT void JNICALL Java_ua_velmar_scm_ScmContext_close_1session(JNIEnv* env, jobject self)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    if (ctx == nullptr) {
        return;
    }
    runThrowing(env, [&] { return medkit_close_session(ctx); });
}

JNIEXPORT void JNICALL Java_ua_velmar_scm_ScmContext_login(JNIEnv* env, jobject self, jstring pin)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    // As when opening a session, a zero handle ends the call quietly, even if the PIN is null.
    if (ctx == nullptr) {
        return;
    }
    runThrowing(env, [&]() -> std::uint32_t {
        if (pin == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        // The holder lives until the body returns, so the characters stay valid throughout
        // medkit_login.
        const Utf8Chars chars(env, pin);
        return chars.get() != nullptr ? medkit_login(ctx, chars.get()) : 0;
    });
}

JNIEXPORT void JNICALL Java_ua_velmar_scm_ScmContext_logout(JNIEnv* env, jobject self)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    // A zero handle is not stopped here, so logging out on a closed object throws
    // MEDKIT_E_BAD_CONTEXT while logging in returns quietly.
    if (!found) {
        return;
    }
    runThrowing(env, [&] { return medkit_logout(ctx); });
}

JNIEXPORT void JNICALL Java_ua_velmar_scm_ScmContext_change_1pin(JNIEnv* env, jobject self, jstring oldPin,
                                                                 jstring newPin)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    if (ctx == nullptr) {
        return;
    }
    runThrowing(env, [&]() -> std::uint32_t {
        // Null strings are refused before the holders are made, so a null pointer from a holder
        // below can only mean a virtual machine failure.
        if (oldPin == nullptr || newPin == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        const Utf8Chars oldChars(env, oldPin);
        const Utf8Chars newChars(env, newPin);
        if (oldChars.get() == nullptr || newChars.get() == nullptr) {
            return 0;
        }
        return medkit_change_pin(ctx, oldChars.get(), newChars.get());
    });
}

JNIEXPORT jint JNICALL Java_ua_velmar_scm_ScmContext_get_1container_1size(JNIEnv* env, jobject self)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    if (!found) {
        return 0;
    }
    std::uint32_t size = 0;
    runThrowing(env, [&] { return medkit_get_container_size(ctx, &size); });
    // Java ignores the returned value while an exception is pending; 0 is just a placeholder.
    return env->ExceptionCheck() ? 0 : static_cast<jint>(size);
}

JNIEXPORT jbyteArray JNICALL Java_ua_velmar_scm_ScmContext_read_1container__(JNIEnv* env, jobject self)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    if (!found) {
        return nullptr;
    }
    std::vector<std::uint8_t> buffer;
    std::uint32_t length = 0;
    runThrowing(env, [&]() -> std::uint32_t {
        // The size is asked first to allocate the buffer. length is then passed by address to the
        // read, and its value afterwards decides how many bytes Java receives.
        std::uint32_t status = medkit_get_container_size(ctx, &length);
        if (status != 0) {
            return status;
        }
        // Checked before the allocation, so a size no Java array could hold costs no memory.
        if (length > kMaxJavaArray) {
            return MEDKIT_E_NO_MEMORY;
        }
        buffer.resize(length);
        status = medkit_read_container(ctx, buffer.data(), &length);
        return status;
    });
    if (env->ExceptionCheck()) {
        // A failed read may already have put container bytes in the buffer, so it is wiped on this
        // path too; javaBytes does it on the other.
        kvo::platform::secureZero(buffer.data(), buffer.size());
        return nullptr;
    }
    return javaBytes(env, buffer, length);
}

JNIEXPORT jbyteArray JNICALL
Java_ua_velmar_scm_ScmContext_read_1container__Ljava_lang_String_2Ljava_lang_String_2(JNIEnv* env,
                                                                                      jobject self,
                                                                                      jstring label,
                                                                                      jstring application)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    if (!found) {
        return nullptr;
    }
    std::vector<std::uint8_t> buffer;
    std::uint32_t length = 0;
    runThrowing(env, [&]() -> std::uint32_t {
        // The handle is tested first, so a closed object gives MEDKIT_E_BAD_CONTEXT even when a
        // text is null as well.
        if (ctx == nullptr) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (label == nullptr || application == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        const Utf8Chars l(env, label);
        const Utf8Chars a(env, application);
        if (l.get() == nullptr || a.get() == nullptr) {
            return 0;
        }
        // The null buffer makes this call a size query; the second call repeats it with the same
        // label and application and a buffer of that size.
        std::uint32_t status = medkit_read_container_ex(ctx, l.get(), a.get(), nullptr, &length);
        if (status != 0) {
            return status;
        }
        if (length > kMaxJavaArray) {
            return MEDKIT_E_NO_MEMORY;
        }
        buffer.resize(length);
        return medkit_read_container_ex(ctx, l.get(), a.get(), buffer.data(), &length);
    });
    if (env->ExceptionCheck()) {
        kvo::platform::secureZero(buffer.data(), buffer.size());
        return nullptr;
    }
    return javaBytes(env, buffer, length);
}

JNIEXPORT jbyteArray JNICALL Java_ua_velmar_scm_ScmContext_read_1container__II(JNIEnv* env, jobject self,
                                                                               jint offset, jint length)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    if (!found) {
        return nullptr;
    }
    // Token drivers cannot read part of a container, so nothing is read and no buffer is made
    // for a length the caller chose.
    std::uint32_t asked = static_cast<std::uint32_t>(length);
    // The null buffer goes with a length passed through a local copy, and just the status matters:
    // a failure is thrown by runThrowing.
    runThrowing(env, [&] {
        return medkit_read_container_part(ctx, nullptr, static_cast<std::uint32_t>(offset), &asked);
    });
    return nullptr;
}

JNIEXPORT void JNICALL Java_ua_velmar_scm_ScmContext_write_1container__Z_3B(JNIEnv* env, jobject self,
                                                                            jboolean isPrivate,
                                                                            jbyteArray data)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    if (!found) {
        return;
    }
    runThrowing(env, [&]() -> std::uint32_t {
        // The handle is tested before the array is touched, so a closed object causes no copying
        // of its elements.
        if (ctx == nullptr) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (data == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        const ByteElements bytes(env, data);
        if (bytes.get() == nullptr) {
            return 0;
        }
        // The elements are released only after the write has returned, when the holder goes out of
        // scope.
        return medkit_write_container(ctx, isPrivate ? 1 : 0, bytes.get(), bytes.size());
    });
}

JNIEXPORT void JNICALL
Java_ua_velmar_scm_ScmContext_write_1container__ZLjava_lang_String_2Ljava_lang_String_2_3B(
    JNIEnv* env, jobject self, jboolean isPrivate, jstring label, jstring application, jbyteArray data)
{
    bool found = false;
    const medkit_ctx ctx = readHandle(env, self, found);
    if (!found) {
        return;
    }
    runThrowing(env, [&]() -> std::uint32_t {
        if (ctx == nullptr) {
            return MEDKIT_E_BAD_CONTEXT;
        }
        if (label == nullptr || application == nullptr || data == nullptr) {
            return MEDKIT_E_BAD_PARAMETER;
        }
        const Utf8Chars l(env, label);
        const Utf8Chars a(env, application);
        const ByteElements bytes(env, data);
        // All three arguments are known to be non-null objects, so a null pointer here means a
        // failed virtual machine call, and 0 keeps its exception.
        if (l.get() == nullptr || a.get() == nullptr || bytes.get() == nullptr) {
            return 0;
        }
        // The label and application come before the private flag here, while the Java method takes
        // the flag first.
        return medkit_write_container_ex(ctx, l.get(), a.get(), isPrivate ? 1 : 0, bytes.get(), bytes.size());
    });
}

} // extern "C"
