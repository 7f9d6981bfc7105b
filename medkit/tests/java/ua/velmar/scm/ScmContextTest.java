// The token library's native methods called from Java over a SoftHSM token made for this run;
// pkcs11-tool reads back what they write. Arguments: the SoftHSM module, a scratch folder.
package ua.velmar.scm;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;

public final class ScmContextTest {
    private static final int BAD_CONTEXT = 0xC80003EB;
    private static final int BAD_PARAMETER = 0xC80003EC;
    private static final int NOT_SUPPORTED = 0xC80003EE;
    private static final int NO_SESSION = 0xC90000B3;
    private static final int PIN_INCORRECT = 0xC90000A0;

    private static int failures = 0;
    private static String module;
    private static Path scratch;

    interface Call {
        Object run();
    }

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.out.println("FAILED: " + what);
        }
    }

    // The status the call throws as ScmException; 0 when it returns.
    private static int statusOf(Call call) {
        try {
            call.run();
            return 0;
        } catch (ScmException e) {
            return e.getStatus();
        }
    }

    private static void expectTable(String group, Map<String, Call> rows, int expected) {
        for (Map.Entry<String, Call> row : rows.entrySet()) {
            final int got = statusOf(row.getValue());
            check(got == expected, String.format("%s: %s gave 0x%08X, expected 0x%08X", group, row.getKey(), got,
                                                 expected));
        }
    }

    private static int tool(String pin, String... args) throws Exception {
        final String[] head = {"pkcs11-tool", "--module", module, "--token-label", "kvo", "--login", "--pin", pin};
        final String[] cmd = Arrays.copyOf(head, head.length + args.length);
        System.arraycopy(args, 0, cmd, head.length, args.length);
        final Process p = new ProcessBuilder(cmd).redirectErrorStream(true).start();
        final String out = new String(p.getInputStream().readAllBytes());
        final int rc = p.waitFor();
        if (rc != 0) {
            System.out.println(out);
        }
        return rc;
    }

    private static byte[] toolRead(String label, String application) throws Exception {
        final Path file = scratch.resolve("read.bin");
        Files.deleteIfExists(file);
        check(tool("1234", "--read-object", "--type", "data", "--label", label, "--application-label", application,
                   "-o", file.toString()) == 0,
              "pkcs11-tool reads " + label);
        return Files.exists(file) ? Files.readAllBytes(file) : new byte[0];
    }

    private static byte[] pattern(int n, int seed) {
        final byte[] b = new byte[n];
        for (int i = 0; i < n; i++) {
            b[i] = (byte) (i * 31 + seed);
        }
        return b;
    }

    // A closed object: the session and login natives return quietly, the others throw "bad context".
    private static void closedObject() {
        final ScmContext closed = new ScmContext();
        final ScmSlotId slot = new ScmSlotId(0, 0, "x");
        final byte[] data = {1, 2, 3};
        final Map<String, Call> silent = new LinkedHashMap<>();
        silent.put("open_session", () -> { closed.open_session(slot, false); return null; });
        silent.put("close_session", () -> { closed.close_session(); return null; });
        silent.put("login", () -> { closed.login("1234"); return null; });
        silent.put("change_pin", () -> { closed.change_pin("1", "2"); return null; });
        silent.put("close_ctx", () -> { closed.close_ctx(); return null; });
        expectTable("closed, silent", silent, 0);
        final Map<String, Call> throwing = new LinkedHashMap<>();
        throwing.put("logout", () -> { closed.logout(); return null; });
        throwing.put("get_container_size", closed::get_container_size);
        throwing.put("get_media_list", closed::get_media_list);
        throwing.put("get_media_info", () -> closed.get_media_info(slot));
        throwing.put("read_container()", () -> closed.read_container());
        throwing.put("read_container(label, app)", () -> closed.read_container("a", "b"));
        throwing.put("read_container(offset, length)", () -> closed.read_container(0, 4));
        throwing.put("write_container", () -> { closed.write_container(true, data); return null; });
        throwing.put("write_container(label, app)", () -> { closed.write_container(true, "a", "b", data); return null; });
        expectTable("closed, throwing", throwing, BAD_CONTEXT);
    }

    public static void main(String[] args) throws Exception {
        module = args[0];
        scratch = Path.of(args[1]);
        final ScmContext any = new ScmContext();
        // The natives read the library's texts as code page 1251, which a build whose compiler
        // writes its texts as UTF-8 does not give.
        if (args.length < 3 || !args[2].equals("utf8")) {
            check("Ошибка SCM-1005: Контейнер не найден.".equals(any.map_status_to_text(0xC80003ED)),
                  "text of 0xC80003ED: " + any.map_status_to_text(0xC80003ED));
        }
        closedObject();

        final ScmContext ctx = new ScmContext(4, module);
        check(ctx.handle() != 0, "a context over the module");
        ScmSlotId token = null;
        for (ScmSlotId s : ctx.get_media_list()) {
            final ScmMediaInfo info = ctx.get_media_info(s);
            if ("kvo".equals(info.label)) {
                token = s;
                check("SoftHSM project".equals(info.manufacturer), "manufacturer " + info.manufacturer);
                check(info.type == 4 && s.type == 4, "media type of the list and the information");
            }
        }
        check(token != null, "the token labelled kvo is listed");
        if (token == null) {
            System.exit(1);
        }
        final ScmSlotId slot = token;
        final byte[] data = pattern(5000, 3);

        // Writes without a session fail with the module's "no session".
        final Map<String, Call> noSession = new LinkedHashMap<>();
        noSession.put("write_container", () -> { ctx.write_container(true, data); return null; });
        noSession.put("write_container(label, app)", () -> { ctx.write_container(true, "l", "a", data); return null; });
        expectTable("no session", noSession, NO_SESSION);

        ctx.open_session(slot, false);
        check(statusOf(() -> { ctx.login("4321"); return null; }) == PIN_INCORRECT, "a wrong PIN");
        check(!ctx.map_status_to_text(PIN_INCORRECT).isEmpty(), "the wrong PIN's text");
        ctx.login("1234");

        // Null arguments of a live context are refused before the library is called.
        final Map<String, Call> nulls = new LinkedHashMap<>();
        nulls.put("login(null)", () -> { ctx.login(null); return null; });
        nulls.put("change_pin(null, pin)", () -> { ctx.change_pin(null, "5678"); return null; });
        nulls.put("change_pin(pin, null)", () -> { ctx.change_pin("1234", null); return null; });
        nulls.put("open_session(null)", () -> { ctx.open_session(null, false); return null; });
        nulls.put("get_media_info(null)", () -> ctx.get_media_info(null));
        nulls.put("get_media_info(null name)", () -> ctx.get_media_info(new ScmSlotId(0, slot.id, null)));
        nulls.put("read_container(null, app)", () -> ctx.read_container(null, "kvx509"));
        nulls.put("read_container(label, null)", () -> ctx.read_container("key_container", null));
        nulls.put("write_container(null)", () -> { ctx.write_container(true, null); return null; });
        nulls.put("write_container(null label)", () -> { ctx.write_container(true, null, "a", data); return null; });
        nulls.put("write_container(null data)", () -> { ctx.write_container(true, "l", "a", null); return null; });
        nulls.put("generic create(null)", () -> new ScmContext(4, null));
        expectTable("null argument", nulls, BAD_PARAMETER);

        // A name longer than the record is cut, never copied past it.
        final String longName = "x".repeat(1000);
        final int longStatus = statusOf(() -> ctx.get_media_info(new ScmSlotId(0, slot.id, longName)));
        check(longStatus == 0 || longStatus < 0, "a long name gives information or a failure");

        ctx.write_container(true, data);
        check(Arrays.equals(toolRead("key_container", "kvx509"), data), "pkcs11-tool reads the container equal");
        check(ctx.get_container_size() == data.length, "container size");
        check(Arrays.equals(ctx.read_container(), data), "read_container()");
        check(Arrays.equals(ctx.read_container("key_container", "kvx509"), data), "read_container(label, app)");
        check(statusOf(() -> ctx.read_container(0, 100)) == NOT_SUPPORTED, "read_container(0, n)");
        check(statusOf(() -> ctx.read_container(0, Integer.MAX_VALUE)) == NOT_SUPPORTED,
              "read_container(0, n) makes no buffer of n bytes");
        check(statusOf(() -> ctx.read_container("none", "kvx509")) == 0xC80003ED, "a missing container");

        final byte[] other = pattern(300, 9);
        ctx.write_container(false, "mine", "app", other);
        check(Arrays.equals(toolRead("mine", "app"), other), "pkcs11-tool reads the named container equal");
        check(Arrays.equals(ctx.read_container("mine", "app"), other), "read_container of the named one");

        ctx.change_pin("1234", "5678");
        check(tool("5678", "--list-objects", "--type", "data") == 0, "pkcs11-tool logs in with the new PIN");
        ctx.logout();
        ctx.close_session();
        ctx.close_ctx();
        check(ctx.handle() == 0, "close_ctx clears the handle");
        ctx.close_ctx();
        check(statusOf(ctx::get_container_size) == BAD_CONTEXT, "a closed context throws bad context");

        if (failures != 0) {
            System.out.println(failures + " failure(s)");
            System.exit(1);
        }
        System.out.println("all Java native checks passed");
    }
}
