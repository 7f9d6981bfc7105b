// A token-access context for Java programs: the native methods of the token library.
package ua.velmar.scm;

public class ScmContext {
    static {
        System.loadLibrary("medkit");
    }

    /** The context handle; 0 while closed. */
    private long hCtx;

    public ScmContext() {}

    /** Opens a context for a token family. */
    public ScmContext(int type) {
        hCtx = medkit_create_ctx(type);
    }

    /** Opens a context over a PKCS#11 module file. */
    public ScmContext(int type, String module) {
        hCtx = medkit_create_ctx_pkcs11_generic(type, module);
    }

    public long handle() {
        return hCtx;
    }

    public native String map_status_to_text(int status);
    public native long medkit_create_ctx(int type);
    public native long medkit_create_ctx_pkcs11_generic(int type, String module);
    public native void close_ctx();
    public native ScmSlotId[] get_media_list();
    public native ScmMediaInfo get_media_info(ScmSlotId slot);
    public native void open_session(ScmSlotId slot, boolean readOnly);
    public native void close_session();
    public native void login(String pin);
    public native void logout();
    public native void change_pin(String oldPin, String newPin);
    public native int get_container_size();
    public native byte[] read_container();
    public native byte[] read_container(String label, String application);
    public native byte[] read_container(int offset, int length);
    public native void write_container(boolean isPrivate, byte[] data);
    public native void write_container(boolean isPrivate, String label, String application, byte[] data);
}
