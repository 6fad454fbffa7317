<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AudioInputChooseDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>麦克风</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>结束会议</source>
        <translation>End meeting</translation>
    </message>
    <message>
        <source>开始会议</source>
        <translation>Start meeting</translation>
    </message>
</context>
<context>
    <name>CefViewWidget</name>
    <message>
        <source>Save File</source>
        <translation>Save File</translation>
    </message>
</context>
<context>
    <name>DatacoreUtil</name>
    <message>
        <source>导入数据的实际类型为%1, 和预期类型%2不匹配</source>
        <translation>The imported data is of type %1, which does not match the expected type %2</translation>
    </message>
</context>
<context>
    <name>DeviceInfoShowDialog</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
</context>
<context>
    <name>FloatBall</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>Duration</translation>
    </message>
</context>
<context>
    <name>FullScreenWidget</name>
    <message>
        <source>聚光灯</source>
        <translation>Spotlight</translation>
    </message>
    <message>
        <source>放大镜</source>
        <translation>Magnifier</translation>
    </message>
    <message>
        <source>光标</source>
        <translation>Cursor</translation>
    </message>
</context>
<context>
    <name>Languages</name>
    <message>
        <source>阿拉伯语</source>
        <translation>Arabic</translation>
    </message>
</context>
<context>
    <name>LoginDialog</name>
    <message>
        <source>或者</source>
        <translation>or</translation>
    </message>
    <message>
        <source>微信</source>
        <translation>WeChat</translation>
    </message>
    <message>
        <source>抖音</source>
        <translation>Douyin</translation>
    </message>
</context>
<context>
    <name>LoginForm</name>
    <message>
        <source>密码登录</source>
        <translation>Sign in with password</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get code</translation>
    </message>
    <message>
        <source>验证码登录</source>
        <translation>Sign in with code</translation>
    </message>
    <message>
        <source>&lt;a style=' text-decoration: none'&gt;注册&lt;/a&gt;</source>
        <translation>&lt;a style=' text-decoration: none'&gt;Register&lt;/a&gt;</translation>
    </message>
    <message>
        <source>&lt;a style=' text-decoration: none'&gt;忘记密码?&lt;/a&gt;</source>
        <translation>&lt;a style=' text-decoration: none'&gt;Forgot password?&lt;/a&gt;</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
</context>
<context>
    <name>MouseDevice</name>
    <message>
        <source>文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!</source>
        <translation>Pasting the text failed; allow this program in your security software.</translation>
    </message>
</context>
<context>
    <name>PakageHelperDialog</name>
    <message>
        <source>打包助手</source>
        <translation>Packaging helper</translation>
    </message>
    <message>
        <source>清理资源</source>
        <translation>Clear resources</translation>
    </message>
    <message>
        <source>拉取资源</source>
        <translation>Fetch resources</translation>
    </message>
    <message>
        <source>检查目录</source>
        <translation>Check folders</translation>
    </message>
</context>
<context>
    <name>QFileDialog</name>
    <message>
        <source>Save File</source>
        <translation>Save File</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>没有当前设备!</source>
        <translation>No current device!</translation>
    </message>
</context>
<context>
    <name>RegisterForm</name>
    <message>
        <source>获取验证码</source>
        <translation>Get code</translation>
    </message>
    <message>
        <source>注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>ScreenShotButtons</name>
    <message>
        <source>截图问AI</source>
        <translation>Ask AI about the screenshot</translation>
    </message>
    <message>
        <source>生成相似图</source>
        <translation>Similar images</translation>
    </message>
</context>
<context>
    <name>ServerToolWindow</name>
    <message>
        <source>Pelorin SDK Tool</source>
        <translation>Pelorin SDK Tool</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>打开日志</source>
        <translation>Open log</translation>
    </message>
    <message>
        <source>文档</source>
        <translation>Documents</translation>
    </message>
</context>
<context>
    <name>ShortcutkeyDialog</name>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>快捷键设置</source>
        <translation>Shortcut key</translation>
    </message>
</context>
<context>
    <name>TMsg</name>
    <message>
        <source>用户已注册, 请直接登录</source>
        <translation>This user is registered; please sign in</translation>
    </message>
    <message>
        <source>用户没有注册, 请先注册</source>
        <translation>This user is not registered; please register first</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>账号不存在</source>
        <translation>The account does not exist</translation>
    </message>
    <message>
        <source>验证码过期或无效</source>
        <translation>The code has expired or is invalid</translation>
    </message>
    <message>
        <source>密码错误</source>
        <translation>Wrong password</translation>
    </message>
    <message>
        <source>账号不存在或密码错误</source>
        <translation>The account does not exist or the password is wrong</translation>
    </message>
</context>
<context>
    <name>TNotify</name>
    <message>
        <source>没有设置常用功能, 无法切换，请设置后再尝试!</source>
        <translation>No favourite functions are set, so there is nothing to switch to; set them and try again!</translation>
    </message>
    <message>
        <source>翻页笔</source>
        <translation>Presenter</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get code</translation>
    </message>
    <message>
        <source>请同意用户协议和隐私协议!</source>
        <translation>Please agree to the user agreement and the privacy policy!</translation>
    </message>
    <message>
        <source>登录成功</source>
        <translation>Signed in</translation>
    </message>
    <message>
        <source>注册成功</source>
        <translation>Registered</translation>
    </message>
    <message>
        <source>重置成功, 返回登录页面登录!</source>
        <translation>Reset done; sign in again on the sign-in page!</translation>
    </message>
    <message>
        <source>录音</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>%1 功能请先登录!</source>
        <translation>Please sign in to use %1!</translation>
    </message>
    <message>
        <source>%1开始!</source>
        <translation>%1 started!</translation>
    </message>
    <message>
        <source>字幕</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>%1结束!</source>
        <translation>%1 finished!</translation>
    </message>
    <message>
        <source>M设置无效!</source>
        <translation>The M key setting is invalid!</translation>
    </message>
    <message>
        <source>M键切换至: %1 </source>
        <translation>M key switched to: %1 </translation>
    </message>
    <message>
        <source>登出成功</source>
        <translation>Signed out</translation>
    </message>
    <message>
        <source>获取百度AccessToken出错: %1 %2</source>
        <translation>Getting the Baidu access token failed: %1 %2</translation>
    </message>
    <message>
        <source>获取翻译出错: %1 %2</source>
        <translation>Getting the translation failed: %1 %2</translation>
    </message>
    <message>
        <source>前往</source>
        <translation>Go to</translation>
    </message>
    <message>
        <source>页</source>
        <translation>page</translation>
    </message>
    <message>
        <source>共%1条</source>
        <translation>%1 in total</translation>
    </message>
    <message>
        <source>翻译语言不支持%1,设置会导致翻译无法生效!</source>
        <translation>The translation language does not support %1; with this setting translation will not work!</translation>
    </message>
    <message>
        <source>   对话框%1秒内会关闭</source>
        <translation>   This dialog closes in %1 s</translation>
    </message>
    <message>
        <source>已有下载任务</source>
        <translation>A download is already running</translation>
    </message>
    <message>
        <source>下载已终止</source>
        <translation>Download stopped</translation>
    </message>
</context>
<context>
    <name>TUI</name>
    <message>
        <source>登录后代表您已同意</source>
        <translation>By signing in you agree to the</translation>
    </message>
    <message>
        <source>《用户协议》</source>
        <translation>User Agreement</translation>
    </message>
    <message>
        <source>和</source>
        <translation>and</translation>
    </message>
    <message>
        <source>《隐私政策》</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>找回密码</source>
        <translation>Reset password</translation>
    </message>
    <message>
        <source>固件校验失败</source>
        <translation>Firmware check failed</translation>
    </message>
    <message>
        <source>固件下载失败</source>
        <translation>Firmware download failed</translation>
    </message>
    <message>
        <source>%1%2! </source>
        <translation>%1%2! </translation>
    </message>
    <message>
        <source>DPI: %1</source>
        <translation>DPI: %1</translation>
    </message>
    <message>
        <source>RPT: %1</source>
        <translation>RPT: %1</translation>
    </message>
    <message>
        <source>识别模块创建失败，请检查语言是否设置正确!</source>
        <translation>The recognizer could not be created; check the language setting!</translation>
    </message>
    <message>
        <source>录音设备不可用，请确认!</source>
        <translation>The recording device is not available; please check it!</translation>
    </message>
    <message>
        <source>正在处理会议记录中，请稍后!</source>
        <translation>Processing the meeting record; please wait!</translation>
    </message>
    <message>
        <source>获取麦克风失败, 请检查麦克风是否连入!</source>
        <translation>No microphone could be opened; check that one is connected!</translation>
    </message>
    <message>
        <source>创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!</source>
        <translation>Creating or writing the file failed; check the folder's permissions.</translation>
    </message>
    <message>
        <source>%1小时</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1分</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>获取百度接口权限失败</source>
        <translation>Getting access to the Baidu service failed</translation>
    </message>
    <message>
        <source>黑</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>白</source>
        <translation>White</translation>
    </message>
    <message>
        <source>深灰</source>
        <translation>Dark grey</translation>
    </message>
    <message>
        <source>灰</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>浅灰</source>
        <translation>Light grey</translation>
    </message>
    <message>
        <source>红</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>绿</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>蓝</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>青</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>洋红</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>黄</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>暗红</source>
        <translation>Dark red</translation>
    </message>
    <message>
        <source>墨绿</source>
        <translation>Dark green</translation>
    </message>
    <message>
        <source>深蓝</source>
        <translation>Dark blue</translation>
    </message>
    <message>
        <source>深青</source>
        <translation>Dark cyan</translation>
    </message>
    <message>
        <source>紫红</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>暗黄</source>
        <translation>Dark yellow</translation>
    </message>
</context>
<context>
    <name>TabWidget</name>
    <message>
        <source>(Untitled)</source>
        <translation>(Untitled)</translation>
    </message>
    <message>
        <source>New &amp;Tab</source>
        <translation>New &amp;Tab</translation>
    </message>
    <message>
        <source>Clone Tab</source>
        <translation>Clone Tab</translation>
    </message>
    <message>
        <source>&amp;Close Tab</source>
        <translation>&amp;Close Tab</translation>
    </message>
    <message>
        <source>Close &amp;Other Tabs</source>
        <translation>Close &amp;Other Tabs</translation>
    </message>
    <message>
        <source>Reload Tab</source>
        <translation>Reload Tab</translation>
    </message>
    <message>
        <source>Reload All Tabs</source>
        <translation>Reload All Tabs</translation>
    </message>
</context>
<context>
    <name>TesterDialog</name>
    <message>
        <source>开发测试工具</source>
        <translation>Developer tools</translation>
    </message>
    <message>
        <source>信息输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>Dump语言配置</source>
        <translation>Dump language configuration</translation>
    </message>
    <message>
        <source>Dump设备配置</source>
        <translation>Dump device configuration</translation>
    </message>
    <message>
        <source>Dump 当前USB设备</source>
        <translation>Dump current USB devices</translation>
    </message>
    <message>
        <source>Dump 当前蓝牙设备(低功耗)</source>
        <translation>Dump current Bluetooth LE devices</translation>
    </message>
    <message>
        <source>打开Dump目录</source>
        <translation>Open dump folder</translation>
    </message>
    <message>
        <source>配置说明文档</source>
        <translation>Configuration guide</translation>
    </message>
    <message>
        <source>文件和目录</source>
        <translation>Files and folders</translation>
    </message>
    <message>
        <source>打开(App配置)</source>
        <translation>Open (app settings)</translation>
    </message>
    <message>
        <source>打开当前(设备配置)</source>
        <translation>Open current (device configuration)</translation>
    </message>
    <message>
        <source>打开当前设备关联的(用户配置)</source>
        <translation>Open the current device's (user configuration)</translation>
    </message>
    <message>
        <source>打开当前设备关联的(语言配置)</source>
        <translation>Open the current device's (language configuration)</translation>
    </message>
    <message>
        <source>打开配置目录</source>
        <translation>Open configuration folder</translation>
    </message>
    <message>
        <source>打开日志目录</source>
        <translation>Open log folder</translation>
    </message>
    <message>
        <source>打开国际化资源目录</source>
        <translation>Open language resources folder</translation>
    </message>
    <message>
        <source>型号设置</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>设置型号并重启</source>
        <translation>Set model and restart</translation>
    </message>
    <message>
        <source>清空型号并重启</source>
        <translation>Clear model and restart</translation>
    </message>
    <message>
        <source>清空型号云端信息</source>
        <translation>Clear the model's cloud data</translation>
    </message>
    <message>
        <source>环境切换</source>
        <translation>Environment</translation>
    </message>
    <message>
        <source>生产</source>
        <translation>Production</translation>
    </message>
    <message>
        <source>测试(生产环境)</source>
        <translation>Test (production)</translation>
    </message>
    <message>
        <source>测试(开发环境)</source>
        <translation>Test (development)</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>国内外切换</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>国内</source>
        <translation>Domestic</translation>
    </message>
    <message>
        <source>国外</source>
        <translation>Abroad</translation>
    </message>
    <message>
        <source>系统选择</source>
        <translation>System</translation>
    </message>
    <message>
        <source>版本名无效!</source>
        <translation>Invalid version name!</translation>
    </message>
    <message>
        <source>序列号无效!</source>
        <translation>Invalid serial number!</translation>
    </message>
    <message>
        <source>请填写型号!</source>
        <translation>Please enter a model!</translation>
    </message>
    <message>
        <source>请填写有效型号!</source>
        <translation>Please enter a valid model!</translation>
    </message>
</context>
<context>
    <name>TesterEncryptDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>密文</source>
        <translation>Cipher text</translation>
    </message>
    <message>
        <source>明文</source>
        <translation>Plain text</translation>
    </message>
    <message>
        <source>解密</source>
        <translation>Decrypt</translation>
    </message>
    <message>
        <source>加密</source>
        <translation>Encrypt</translation>
    </message>
</context>
<context>
    <name>TesterGoogleASRDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Start Test</source>
        <translation>Start Test</translation>
    </message>
    <message>
        <source>SetEnv</source>
        <translation>SetEnv</translation>
    </message>
</context>
<context>
    <name>TesterSentryDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>测试Event上报</source>
        <translation>Test event report</translation>
    </message>
    <message>
        <source>测试 Crash</source>
        <translation>Test crash</translation>
    </message>
    <message>
        <source>确定要让程序崩溃吗?</source>
        <translation>Really make the program crash?</translation>
    </message>
</context>
<context>
    <name>TesterSpeedDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>服务器列表</source>
        <translation>Server list</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>应用服务器</source>
        <translation>Application server</translation>
    </message>
</context>
<context>
    <name>TesterWebServDialog</name>
    <message>
        <source>WebServer 检查</source>
        <translation>Web server check</translation>
    </message>
    <message>
        <source>WebServer操作</source>
        <translation>Web server</translation>
    </message>
    <message>
        <source>开启WebServer</source>
        <translation>Start web server</translation>
    </message>
    <message>
        <source>关闭WebServer</source>
        <translation>Stop web server</translation>
    </message>
    <message>
        <source>打开Html目录</source>
        <translation>Open HTML folder</translation>
    </message>
    <message>
        <source>检测WebServer</source>
        <translation>Check web server</translation>
    </message>
    <message>
        <source>RestfulServer操作</source>
        <translation>REST server</translation>
    </message>
    <message>
        <source>开启RestfulServer</source>
        <translation>Start REST server</translation>
    </message>
    <message>
        <source>关闭RestfulServer</source>
        <translation>Stop REST server</translation>
    </message>
    <message>
        <source>检测RestfulServer</source>
        <translation>Check REST server</translation>
    </message>
</context>
<context>
    <name>UsbOtaDialog</name>
    <message>
        <source>USB HID固件升级工具</source>
        <translation>USB HID firmware upgrade tool</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>打开USB</source>
        <translation>Open USB</translation>
    </message>
    <message>
        <source>加载固件文件数据到数据接收区</source>
        <translation>Load firmware file data into the receive area</translation>
    </message>
    <message>
        <source>加载接收数据到接收区</source>
        <translation>Load received data into the receive area</translation>
    </message>
    <message>
        <source>打开固件</source>
        <translation>Open firmware</translation>
    </message>
    <message>
        <source>开始下载</source>
        <translation>Start download</translation>
    </message>
    <message>
        <source>固件大小:</source>
        <translation>Firmware size:</translation>
    </message>
    <message>
        <source>下载进度:</source>
        <translation>Download progress:</translation>
    </message>
    <message>
        <source>设备名称:</source>
        <translation>Device name:</translation>
    </message>
    <message>
        <source>information:</source>
        <translation>information:</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>清除接收</source>
        <translation>Clear received</translation>
    </message>
</context>
<context>
    <name>WebMainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>MainWindow</translation>
    </message>
</context>
<context>
    <name>WebWinTitlePanel</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Pelorin</source>
        <translation>Pelorin</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>WebWinTopLeftPanel</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Ombry</source>
        <translation>Ombry</translation>
    </message>
</context>
<context>
    <name>WebWinTopRightPanel</name>
    <message>
        <source>Reboot</source>
        <translation>Reboot</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>WebWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>MainWindow</translation>
    </message>
</context>
<context>
    <name>WindowTitlePanel</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Ai</source>
        <translation>Ai</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
</context>
</TS>