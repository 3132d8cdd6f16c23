// Stands in for a loader's installer in the install tests. Run as
// `java -jar {jar} --installClient [target]` from the game folder, it:
//  - appends "jar {jar}", "args {arguments}" and "cwd {working folder}" lines to stand-in.log in
//    its working folder;
//  - exits with the next code listed in stand-in-exit-codes there (one per line, by run number;
//    0 past the end or without the file);
//  - refuses (code 3) a target without launcher_profiles.json, like the real installers;
//  - on code 0, writes its jar's version.json to versions/{id}/{id}.json in the target (without a
//    target: ~/.minecraft, like the real installers).
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

public final class StandInInstaller {
  public static void main(String[] args) throws IOException {
    Path cwd = Paths.get(System.getProperty("user.dir"));
    Path log = cwd.resolve("stand-in.log");
    int run = Files.exists(log) ? (int) Files.readAllLines(log).stream().filter(l -> l.startsWith("jar ")).count() : 0;
    String entry = "jar " + System.getProperty("java.class.path") + "\nargs " + String.join(" ", args) + "\ncwd " + cwd + "\n";
    Files.write(log, entry.getBytes(StandardCharsets.UTF_8), StandardOpenOption.CREATE, StandardOpenOption.APPEND);

    int code = 0;
    Path codes = cwd.resolve("stand-in-exit-codes");
    if (Files.exists(codes)) {
      List<String> lines = Files.readAllLines(codes);
      if (run < lines.size() && !lines.get(run).trim().isEmpty()) code = Integer.parseInt(lines.get(run).trim());
    }
    if (args.length < 1 || !args[0].equals("--installClient")) System.exit(2);
    Path target = args.length >= 2 ? Paths.get(args[1]) : Paths.get(System.getProperty("user.home"), ".minecraft");
    if (!Files.exists(target.resolve("launcher_profiles.json"))) System.exit(3);
    if (code != 0) System.exit(code);

    byte[] version;
    try (InputStream in = StandInInstaller.class.getResourceAsStream("/version.json")) {
      version = in.readAllBytes();
    }
    Matcher id = Pattern.compile("\"id\"\\s*:\\s*\"([^\"]+)\"").matcher(new String(version, StandardCharsets.UTF_8));
    if (!id.find()) System.exit(4);
    Path dir = target.resolve("versions").resolve(id.group(1));
    Files.createDirectories(dir);
    Files.write(dir.resolve(id.group(1) + ".json"), version);
  }
}
