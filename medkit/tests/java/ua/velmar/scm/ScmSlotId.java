// One token as the native methods list it.
package ua.velmar.scm;

public class ScmSlotId {
    public int type;
    public long id;
    public String name;

    public ScmSlotId(int type, long id, String name) {
        this.type = type;
        this.id = id;
        this.name = name;
    }
}
