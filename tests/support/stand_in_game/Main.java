// The stand-in game: the launch tests start it in place of Minecraft's client. It records its
// whole command line, environment, working folder and open descriptors in its working folder,
// prints on both streams, then waits for the test's marker file and exits with the code in it.
package net.minecraft.client.main;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

public final class Main {
  private static void write(Path dir, String name, List<String> lines) throws IOException {
    Path part = dir.resolve(name + ".part");
    Files.write(part, lines, StandardCharsets.UTF_8);
    Files.move(part, dir.resolve(name), StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
  }

  public static void main(String[] args) throws Exception {
    Path dir = Paths.get("").toAbsolutePath();
    // The whole command line (Java options and class path too), not only the game's arguments.
    byte[] cmdline = Files.readAllBytes(Paths.get("/proc/self/cmdline"));
    List<String> argv = new ArrayList<>();
    int start = 0;
    for (int i = 0; i < cmdline.length; ++i) {
      if (cmdline[i] != 0) continue;
      argv.add(new String(cmdline, start, i - start, StandardCharsets.UTF_8));
      start = i + 1;
    }
    List<String> env = new ArrayList<>();
    for (Map.Entry<String, String> e : System.getenv().entrySet()) env.add(e.getKey() + "=" + e.getValue());
    List<String> fds = new ArrayList<>();
    try (DirectoryStream<Path> entries = Files.newDirectoryStream(Paths.get("/proc/self/fd"))) {
      for (Path fd : entries) {
        try {
          fds.add(Files.readSymbolicLink(fd).toString());
        } catch (IOException gone) {
          // the directory stream's own descriptor
        }
      }
    }
    write(dir, "stand-in-env.txt", env);
    write(dir, "stand-in-fds.txt", fds);
    write(dir, "stand-in-cwd.txt", List.of(dir.toString()));
    write(dir, "stand-in-argv.txt", argv);  // last: the test waits for it
    System.out.println("stand-in out");
    System.out.flush();
    System.err.println("stand-in err");
    System.err.flush();
    Path marker = dir.resolve("stand-in-exit");
    for (int i = 0; i < 6000 && !Files.exists(marker); ++i) Thread.sleep(10);
    String code = Files.exists(marker) ? Files.readString(marker).trim() : "3";
    System.exit(code.isEmpty() ? 0 : Integer.parseInt(code));
  }
}
