// A failure of the token library, carrying its status.
package ua.velmar.scm;

public class ScmException extends RuntimeException {
    private final int status;

    public ScmException(int status) {
        super(String.format("0x%08X", status));
        this.status = status;
    }

    public int getStatus() {
        return status;
    }
}
