// Information on one token.
package ua.velmar.scm;

public class ScmMediaInfo {
    public final long freePrivateMemory, freePublicMemory;
    public final String manufacturer, label, model, serial;
    public final long flags, minPinLength, maxPinLength;
    public final int type;

    public ScmMediaInfo(long freePrivateMemory, long freePublicMemory, String manufacturer, String label,
                        String model, String serial, long flags, long minPinLength, long maxPinLength, int type) {
        this.freePrivateMemory = freePrivateMemory;
        this.freePublicMemory = freePublicMemory;
        this.manufacturer = manufacturer;
        this.label = label;
        this.model = model;
        this.serial = serial;
        this.flags = flags;
        this.minPinLength = minPinLength;
        this.maxPinLength = maxPinLength;
        this.type = type;
    }
}
