// Parses Java files with javac's own parser (nothing is compiled or resolved) and says which do not
// parse: "<file>:<line>: <message>" for each error, then "files N, parsed M, failed K". Exit code 0
// when every file parses, 1 when one does not, 2 on bad usage.
//
// Usage: java JavaParse.java DIR|FILE...   (a folder is searched for .java files)

import com.sun.source.util.JavacTask;

import java.io.IOException;
import java.io.StringWriter;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import java.util.stream.Stream;
import javax.tools.Diagnostic;
import javax.tools.DiagnosticCollector;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

public class JavaParse {
    public static void main(String[] args) throws IOException {
        if (args.length == 0) {
            System.err.println("usage: java JavaParse.java DIR|FILE...");
            System.exit(2);
        }
        List<Path> files = new ArrayList<>();
        for (String arg : args) {
            Path p = Path.of(arg);
            if (Files.isDirectory(p)) {
                try (Stream<Path> walk = Files.walk(p)) {
                    walk.filter(f -> f.toString().endsWith(".java")).sorted().forEach(files::add);
                }
            } else {
                files.add(p);
            }
        }
        JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
        Set<String> failed = new HashSet<>();
        // In batches: one task per file would start the parser thousands of times.
        final int batch = 500;
        for (int from = 0; from < files.size(); from += batch) {
            List<Path> part = files.subList(from, Math.min(files.size(), from + batch));
            DiagnosticCollector<JavaFileObject> diagnostics = new DiagnosticCollector<>();
            try (StandardJavaFileManager manager = javac.getStandardFileManager(diagnostics, Locale.ROOT, null)) {
                Iterable<? extends JavaFileObject> units = manager.getJavaFileObjectsFromPaths(part);
                JavacTask task = (JavacTask) javac.getTask(new StringWriter(), manager, diagnostics,
                        List.of("-proc:none", "-Xlint:none", "-encoding", "UTF-8"), null, units);
                task.parse();
            }
            for (Diagnostic<? extends JavaFileObject> d : diagnostics.getDiagnostics()) {
                if (d.getKind() != Diagnostic.Kind.ERROR)
                    continue;
                String name = d.getSource() == null ? "?" : d.getSource().getName();
                failed.add(name);
                System.out.println(name + ":" + d.getLineNumber() + ": " + d.getMessage(Locale.ROOT));
            }
        }
        System.out.println("files " + files.size() + ", parsed " + (files.size() - failed.size()) + ", failed " +
                           failed.size());
        System.exit(failed.isEmpty() ? 0 : 1);
    }
}
