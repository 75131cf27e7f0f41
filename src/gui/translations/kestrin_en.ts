<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AnalysisRun</name>
    <message>
        <source>您指定的APK包已经解析过，是否直接读取解析文件？</source>
        <translation>The folder you chose has been analysed before. Load the saved analysis instead?</translation>
    </message>
    <message>
        <source>确认是否重新解析</source>
        <translation>Analyse again?</translation>
    </message>
    <message>
        <source>正在加载保存的 Smali 分析文件</source>
        <translation>Loading the saved smali analysis</translation>
    </message>
    <message>
        <source>正在枚举所有 Smali 文件，请稍候</source>
        <translation>Listing all smali files, please wait</translation>
    </message>
    <message>
        <source>反编译进程起始于 %s（%d 个线程），请等候进程执行完毕</source>
        <translation>Decompiling started at %s (%d threads), please wait until it finishes</translation>
    </message>
    <message>
        <source>正在反编译所有 Smali 文件(总计 %d 个)，请稍候</source>
        <translation>Decompiling all smali files (%d in all), please wait</translation>
    </message>
    <message>
        <source>反编译进程结束于 %s（%d 个线程），总计花费 %d 秒</source>
        <translation>Decompiling ended at %s (%d threads), %d seconds in all</translation>
    </message>
    <message>
        <source>正在加载所有 Smali 元素</source>
        <translation>Loading all smali elements</translation>
    </message>
    <message>
        <source>  读取的类数量: %d 方法数量: %d 字段数量: %d</source>
        <translation>  Classes read: %d methods: %d fields: %d</translation>
    </message>
    <message>
        <source>没有错误发生</source>
        <translation>No errors occurred</translation>
    </message>
    <message>
        <source>发生错误的文件: %s</source>
        <translation>File with an error: %s</translation>
    </message>
    <message>
        <source>  位于文件行数: %d</source>
        <translation>  at line: %d</translation>
    </message>
    <message>
        <source>  错误 ID     : %d (%s)</source>
        <translation>  error ID     : %d (%s)</translation>
    </message>
    <message>
        <source>错误总计：%d 个</source>
        <translation>Errors in all: %d</translation>
    </message>
</context>
<context>
    <name>DeCompErr</name>
    <message>
        <source>无错误</source>
        <translation>No error</translation>
    </message>
    <message>
        <source>APK 路径错误</source>
        <translation>Wrong APK path</translation>
    </message>
    <message>
        <source>错误 IDENTIFY，比如说在 field 里面使用 constructor</source>
        <translation>Wrong identifier, such as a constructor used in a field</translation>
    </message>
    <message>
        <source>Smali文件读取失败</source>
        <translation>The smali file could not be read</translation>
    </message>
    <message>
        <source>Smali 文件中重复定义 class</source>
        <translation>The smali file defines a class twice</translation>
    </message>
    <message>
        <source>类或者函数或者接口等等没有指定可视性</source>
        <translation>A class, method, interface or the like has no visibility</translation>
    </message>
    <message>
        <source>类名错误：类名没有按照规范标明</source>
        <translation>Wrong class name: the name is not written as it should be</translation>
    </message>
    <message>
        <source>重复类，相同包下相同类名已经存在</source>
        <translation>Duplicate class: the package already has a class of that name</translation>
    </message>
    <message>
        <source>未定义类</source>
        <translation>Undefined class</translation>
    </message>
    <message>
        <source>字段类型未定义</source>
        <translation>Undefined field type</translation>
    </message>
    <message>
        <source>函数名错误：可能是未定义函数的名字</source>
        <translation>Wrong method name: perhaps the name of an undefined method</translation>
    </message>
    <message>
        <source>函数参数错误：可能是未定义函数的参数或者定义不全</source>
        <translation>Wrong method parameters: perhaps those of an undefined method, or incomplete</translation>
    </message>
    <message>
        <source>未知指令</source>
        <translation>Unknown instruction</translation>
    </message>
    <message>
        <source>合并相同条件判断错误</source>
        <translation>Error merging equal conditions</translation>
    </message>
    <message>
        <source>伪代码文件写入失败</source>
        <translation>The pseudo-source file could not be written</translation>
    </message>
    <message>
        <source>处理时发生意外错误</source>
        <translation>An unexpected error occurred while processing</translation>
    </message>
    <message>
        <source>未知错误 ID</source>
        <translation>Unknown error ID</translation>
    </message>
</context>
<context>
    <name>Navigation</name>
    <message>
        <source>// 伪代码文件 %s 未能写入：%s</source>
        <translation>// The pseudo-source file %s could not be written: %s</translation>
    </message>
    <message>
        <source>// 伪代码文件 %s 无法读取：%s</source>
        <translation>// The pseudo-source file %s cannot be read: %s</translation>
    </message>
    <message>
        <source>// 伪代码文件 %s 与本次分析的 smali 文件不符，请重新解析</source>
        <translation>// The pseudo-source file %s does not match the smali files of this analysis; analyse the folder again</translation>
    </message>
    <message>
        <source>继承链</source>
        <translation>inheritance chain</translation>
    </message>
    <message>
        <source>类型定义链</source>
        <translation>type-use chain</translation>
    </message>
    <message>
        <source>值设置链</source>
        <translation>value-setting chain</translation>
    </message>
    <message>
        <source>值获取链</source>
        <translation>value-reading chain</translation>
    </message>
    <message>
        <source>调用链</source>
        <translation>call chain</translation>
    </message>
    <message>
        <source>// smali 文件 %s 无法读取</source>
        <translation>// the smali file %s cannot be read</translation>
    </message>
    <message>
        <source>// smali 文件 %s 与本次分析读取的不同，请重新解析</source>
        <translation>// the smali file %s differs from the one this analysis read; analyse again</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::CodePane</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::FindBar</name>
    <message>
        <source>查找:</source>
        <translation>Find:</translation>
    </message>
    <message>
        <source>上一个 (Shift+F3)</source>
        <translation>Previous (Shift+F3)</translation>
    </message>
    <message>
        <source>下一个 (F3)</source>
        <translation>Next (F3)</translation>
    </message>
    <message>
        <source>关闭 (Esc)</source>
        <translation>Close (Esc)</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::TfrmFullTextSearch</name>
    <message>
        <source>请输入要查找的内容</source>
        <translation>Enter the text to find</translation>
    </message>
    <message>
        <source>表达式有误：%1</source>
        <translation>The expression is wrong: %1</translation>
    </message>
    <message>
        <source>（表达式在个别行上因回溯过多而放弃）</source>
        <translation> (the expression gave up on some lines after too much backtracking)</translation>
    </message>
    <message>
        <source>全文搜索</source>
        <translation>Full-Text Search</translation>
    </message>
    <message>
        <source>查找内容(&amp;N):</source>
        <translation>Fi&amp;nd what:</translation>
    </message>
    <message>
        <source>搜索(&amp;S)</source>
        <translation>&amp;Search</translation>
    </message>
    <message>
        <source>正则表达式(&amp;R)</source>
        <translation>&amp;Regular expression</translation>
    </message>
    <message>
        <source>区分大小写(&amp;C)</source>
        <translation>Match &amp;case</translation>
    </message>
    <message>
        <source>范围(&amp;W):</source>
        <translation>&amp;Where:</translation>
    </message>
    <message>
        <source>Smali 文件</source>
        <translation>Smali files</translation>
    </message>
    <message>
        <source>伪代码</source>
        <translation>Pseudo-source</translation>
    </message>
    <message>
        <source>两者</source>
        <translation>Both</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>行</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>正在搜索… 已找到 %1 处</source>
        <translation>Searching… %1 found so far</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>没有找到</source>
        <translation>Nothing found</translation>
    </message>
    <message>
        <source>找到 %1 处</source>
        <translation>%1 found</translation>
    </message>
    <message>
        <source>，列出前 %1 处</source>
        <translation>, the first %1 listed</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::TfrmMain</name>
    <message>
        <source>文件[&amp;F]</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>打开(&amp;O)...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>打开历史(&amp;H)</source>
        <translation>Open &amp;History</translation>
    </message>
    <message>
        <source>保存(&amp;S)...</source>
        <translation>&amp;Save...</translation>
    </message>
    <message>
        <source>关闭(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>导出源代码(&amp;E)...</source>
        <translation>&amp;Export Source...</translation>
    </message>
    <message>
        <source>退出(&amp;x)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>搜索[&amp;S]</source>
        <translation>&amp;Search</translation>
    </message>
    <message>
        <source>查找(&amp;F)...</source>
        <translation>&amp;Find...</translation>
    </message>
    <message>
        <source>打开当前文件(&amp;Q)</source>
        <translation>Open Current File (&amp;Q)</translation>
    </message>
    <message>
        <source>全文搜索(&amp;T)...</source>
        <translation>Full-&amp;Text Search...</translation>
    </message>
    <message>
        <source>视图(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>调试指令</source>
        <translation>Debug Directives</translation>
    </message>
    <message>
        <source>寄存器名称</source>
        <translation>Register Names</translation>
    </message>
    <message>
        <source>Smali 对照</source>
        <translation>Smali Side by Side</translation>
    </message>
    <message>
        <source>代码字体...</source>
        <translation>Code Font...</translation>
    </message>
    <message>
        <source>帮助[&amp;H]</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>使用简介(&amp;A)...</source>
        <translation>How to Use (&amp;A)...</translation>
    </message>
    <message>
        <source>关于(&amp;B)...</source>
        <translation>A&amp;bout...</translation>
    </message>
    <message>
        <source>跟踪类继承树...</source>
        <translation>Follow Class Inheritance...</translation>
    </message>
    <message>
        <source>跟踪类型定义引用...</source>
        <translation>Follow Type Uses...</translation>
    </message>
    <message>
        <source>跟踪函数调用引用...</source>
        <translation>Follow Method Calls...</translation>
    </message>
    <message>
        <source>跟踪字段访问引用...</source>
        <translation>Follow Field Uses...</translation>
    </message>
    <message>
        <source>路径(&amp;D)</source>
        <translation>Pa&amp;th</translation>
    </message>
    <message>
        <source>跟踪结果</source>
        <translation>Follow Result</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>请选择 APKTool 释放出 APK 的目录</source>
        <translation>Choose the folder APKTool decoded the APK into</translation>
    </message>
    <message>
        <source>请选择导出源代码的目录</source>
        <translation>Choose the folder to export the source into</translation>
    </message>
    <message>
        <source>正在导出源代码…</source>
        <translation>Exporting the source…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <source>
另有 %1 个文件无法写入</source>
        <translation>
%1 more files could not be written</translation>
    </message>
    <message>
        <source>导出已取消，已写入 %1 个文件</source>
        <translation>Export cancelled; %1 files were written</translation>
    </message>
    <message>
        <source>已导出 %1 个类的源代码到 %2</source>
        <translation>Exported the source of %1 classes to %2</translation>
    </message>
    <message>
        <source>代码字体</source>
        <translation>Code Font</translation>
    </message>
    <message>
        <source>无法保存文件 %1：%2</source>
        <translation>Cannot save the file %1: %2</translation>
    </message>
    <message>
        <source>没有跟踪到结果</source>
        <translation>The follow found nothing</translation>
    </message>
    <message>
        <source>以下是 %1 的跟踪结果</source>
        <translation>The %1 followed:</translation>
    </message>
    <message>
        <source>写</source>
        <translation>write</translation>
    </message>
    <message>
        <source>读</source>
        <translation>read</translation>
    </message>
    <message>
        <source>请指定搜索内容</source>
        <translation>Enter what to search for</translation>
    </message>
    <message>
        <source>Kestrin %1

读取 APKTool 解码的 Android 应用：类树、描述、伪代码与引用链。</source>
        <translation>Kestrin %1

Reads Android applications APKTool decoded: the class tree, descriptions, pseudo-source and reference chains.</translation>
    </message>
    <message>
        <source>关于 Kestrin</source>
        <translation>About Kestrin</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Java 代码</source>
        <translation>Java code</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::TfrmSearch</name>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>启动搜索(&amp;S)</source>
        <translation>&amp;Start Search</translation>
    </message>
    <message>
        <source>关闭(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>搜索目标</source>
        <translation>Search For</translation>
    </message>
    <message>
        <source>未指定</source>
        <translation>Anything</translation>
    </message>
    <message>
        <source>类</source>
        <translation>Class</translation>
    </message>
    <message>
        <source>类成员字段</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>函数</source>
        <translation>Method</translation>
    </message>
    <message>
        <source>函数参数</source>
        <translation>Method parameter</translation>
    </message>
    <message>
        <source>函数返回值</source>
        <translation>Method return type</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>完整名称</source>
        <translation>Full Name</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::TfrmUsage</name>
    <message>
        <source>Smali decompiler 使用简介 </source>
        <translation>How to Use the Smali Decompiler</translation>
    </message>
    <message>
        <source>Smali 反编译器使用说明：</source>
        <translation>How to use the smali decompiler:</translation>
    </message>
    <message>
        <source>    本程序是一个图形界面应用程序，用于把 smali 文件转换成更便于人阅读的形式。程序不依赖 &quot;.line&quot; 伪代码，而是解析代码本身的逻辑，因此对 smali 源码没有任何限制；它的输出并不是纯粹的 Java 代码。</source>
        <translation>    This program is a graphical application that turns smali files into a form people read more easily. It does not rely on &quot;.line&quot; hints but works out the logic of the code itself, so it puts no limits on the smali source; its output is not pure Java code.</translation>
    </message>
    <message>
        <source>    使用方法：先用 APKTool 把 APK 包解码到任意目录，再用本程序的打开对话框打开该目录，等待翻译全部完成即可。APKTool 的命令行形如 &quot;APKTool d xxxx.apk xxxxxx&quot;。</source>
        <translation>    How to use it: first decode the APK into any folder with APKTool, then open that folder with this program&apos;s Open dialog and wait until the translation has finished. The APKTool command line looks like &quot;APKTool d xxxx.apk xxxxxx&quot;.</translation>
    </message>
    <message>
        <source>    欢迎提出意见和建议；如果发现翻译错误，请附上对应的 smali 源码告诉我们。部分源码可能仍未被翻译，这在第一个版本中属于正常现象。</source>
        <translation>    Comments and suggestions are welcome; if you find a wrong translation, tell us with the smali source it came from. Some source may not be translated yet, which is to be expected in a first version.</translation>
    </message>
</context>
</TS>
