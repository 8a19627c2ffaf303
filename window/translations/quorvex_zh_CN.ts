<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>HistoryWindow</name>
    <message>
        <source>Write history – %1</source>
        <translation>写入历史 – %1</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>编号</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>Changes</source>
        <translation>修改</translation>
    </message>
    <message>
        <source>Save as parameter file…</source>
        <translation>另存为参数文件…</translation>
    </message>
    <message>
        <source>Restore these values</source>
        <translation>恢复这些值</translation>
    </message>
    <message>
        <source>Restore the network address too</source>
        <translation>连同网络地址一起恢复</translation>
    </message>
    <message>
        <source>The values before the write were saved to %1</source>
        <translation>写入前的参数已保存到 %1</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>The entry holds no readable parameters</source>
        <translation>该记录没有可读的参数</translation>
    </message>
    <message>
        <source>%1, %2, user %3, model %4, firmware %5/%6, address %7</source>
        <translation>%1，%2，用户 %3，型号 %4，固件 %5/%6，地址 %7</translation>
    </message>
    <message>
        <source>(no value changed)</source>
        <translation>（未改变任何值）</translation>
    </message>
    <message>
        <source>Not stored: %1</source>
        <translation>未保存：%1</translation>
    </message>
    <message>
        <source>edit</source>
        <translation>编辑</translation>
    </message>
    <message>
        <source>upload</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>restore defaults</source>
        <translation>恢复默认</translation>
    </message>
    <message>
        <source>fleet load</source>
        <translation>批量加载</translation>
    </message>
    <message>
        <source>file load: %1</source>
        <translation>加载文件：%1</translation>
    </message>
    <message>
        <source>load %1</source>
        <translation>加载 %1</translation>
    </message>
    <message>
        <source>rollback of entry %1</source>
        <translation>回滚记录 %1</translation>
    </message>
    <message>
        <source>window</source>
        <translation>窗口</translation>
    </message>
    <message>
        <source>command line</source>
        <translation>命令行</translation>
    </message>
</context>
<context>
    <name>JournalOutcome</name>
    <message>
        <source>verified</source>
        <translation>已保存并校验</translation>
    </message>
    <message>
        <source>not stored</source>
        <translation>未保存</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>被拒绝</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>无应答</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>已中断</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>done, not read back</source>
        <translation>已完成，未回读</translation>
    </message>
    <message>
        <source>outcome unknown</source>
        <translation>结果未知</translation>
    </message>
</context>
<context>
    <name>LinkPanel</name>
    <message>
        <source>UDP port %1 is in use by another program</source>
        <translation>UDP端口%1已被其他程序占用</translation>
    </message>
    <message>
        <source>Cannot open serial port %1: %2</source>
        <translation>无法打开串口%1：%2</translation>
    </message>
    <message>
        <source> (the user must be in the dialout group)</source>
        <translation>（用户须在dialout组中）</translation>
    </message>
    <message>
        <source>Serial port %1 lost, waiting for it to return</source>
        <translation>串口%1已断开，等待重新连接</translation>
    </message>
    <message>
        <source>Serial port %1 is back</source>
        <translation>串口%1已恢复</translation>
    </message>
    <message>
        <source>Controller %1 is back</source>
        <translation>控制器%1已恢复</translation>
    </message>
    <message>
        <source>By path…</source>
        <translation>按路径…</translation>
    </message>
    <message>
        <source>Serial device</source>
        <translation>串口设备</translation>
    </message>
    <message>
        <source>Path of the device (a serial port, a pseudo-terminal or a symbolic link to one):</source>
        <translation>设备路径（串口、伪终端或指向它的符号链接）：</translation>
    </message>
    <message>
        <source>Close Debug</source>
        <translation>关闭调试</translation>
    </message>
    <message>
        <source>Open Debug</source>
        <translation>打开调试</translation>
    </message>
    <message>
        <source>UDP port %1 is in use by %2</source>
        <translation>UDP端口%1已被%2占用</translation>
    </message>
    <message>
        <source>; close it, or start the console on another port (--udp-port)</source>
        <translation>；请关闭它，或用另一端口启动控制台（--udp-port）</translation>
    </message>
</context>
<context>
    <name>LiveView</name>
    <message>
        <source>UnLocked</source>
        <translation>未定位</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>已定位</translation>
    </message>
    <message>
        <source>Unknow</source>
        <translation>未知状态</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Prop. zoom</source>
        <comment>service page</comment>
        <translation>比例变倍</translation>
    </message>
    <message>
        <source>Src</source>
        <comment>service page</comment>
        <translation>端口S</translation>
    </message>
    <message>
        <source>Service2</source>
        <comment>service page</comment>
        <translation>服务2</translation>
    </message>
    <message>
        <source>Joystick test</source>
        <comment>service page</comment>
        <translation>摇杆测试</translation>
    </message>
    <message>
        <source>Yaw</source>
        <comment>service page</comment>
        <translation>偏航：</translation>
    </message>
    <message>
        <source>Pitch</source>
        <comment>service page</comment>
        <translation>俯仰：</translation>
    </message>
    <message>
        <source>Commands</source>
        <comment>service page</comment>
        <translation>命令控制</translation>
    </message>
    <message>
        <source>Out</source>
        <comment>service page</comment>
        <translation>缩小</translation>
    </message>
    <message>
        <source>In</source>
        <comment>service page</comment>
        <translation>放大</translation>
    </message>
    <message>
        <source>Serial debug console</source>
        <comment>service page</comment>
        <translation>串口版调试软件</translation>
    </message>
    <message>
        <source>Store</source>
        <comment>service page</comment>
        <translation>烧写</translation>
    </message>
    <message>
        <source>Test stop</source>
        <comment>service page</comment>
        <translation>测试停止</translation>
    </message>
    <message>
        <source>Test run</source>
        <comment>service page</comment>
        <translation>测试运行</translation>
    </message>
    <message>
        <source>Control</source>
        <comment>service page</comment>
        <translation>控制操作</translation>
    </message>
    <message>
        <source>Calibrate IMU</source>
        <comment>service page</comment>
        <translation>校准IMU</translation>
    </message>
    <message>
        <source>Calibrate mag.</source>
        <comment>service page</comment>
        <translation>校准磁场</translation>
    </message>
    <message>
        <source>Chip reset</source>
        <comment>service page</comment>
        <translation>芯片复位</translation>
    </message>
    <message>
        <source>Mounting</source>
        <comment>service page</comment>
        <translation>安装设置</translation>
    </message>
    <message>
        <source>Orientation</source>
        <comment>service page</comment>
        <translation>安装方向</translation>
    </message>
    <message>
        <source>Target</source>
        <comment>service page</comment>
        <translation>目标点</translation>
    </message>
    <message>
        <source>Dist</source>
        <comment>service page</comment>
        <translation>测距</translation>
    </message>
    <message>
        <source>Lon</source>
        <comment>service page</comment>
        <translation>经度</translation>
    </message>
    <message>
        <source>Alt</source>
        <comment>service page</comment>
        <translation>高度</translation>
    </message>
    <message>
        <source>Lat</source>
        <comment>service page</comment>
        <translation>纬度</translation>
    </message>
    <message>
        <source>Load</source>
        <comment>service page</comment>
        <translation>加载</translation>
    </message>
    <message>
        <source>Save</source>
        <comment>service page</comment>
        <translation>保存</translation>
    </message>
    <message>
        <source>Test</source>
        <comment>service page</comment>
        <translation>测试</translation>
    </message>
    <message>
        <source>Val9</source>
        <comment>service page</comment>
        <translation>数据9</translation>
    </message>
    <message>
        <source>Val7</source>
        <comment>service page</comment>
        <translation>数据7</translation>
    </message>
    <message>
        <source>Val8</source>
        <comment>service page</comment>
        <translation>数据8</translation>
    </message>
    <message>
        <source>Val6</source>
        <comment>service page</comment>
        <translation>数据6</translation>
    </message>
    <message>
        <source>Val4</source>
        <comment>service page</comment>
        <translation>数据4</translation>
    </message>
    <message>
        <source>Val3</source>
        <comment>service page</comment>
        <translation>数据3</translation>
    </message>
    <message>
        <source>Val1</source>
        <comment>service page</comment>
        <translation>数据1</translation>
    </message>
    <message>
        <source>Val2</source>
        <comment>service page</comment>
        <translation>数据2</translation>
    </message>
    <message>
        <source>Val5</source>
        <comment>service page</comment>
        <translation>数据5</translation>
    </message>
    <message>
        <source>Type</source>
        <comment>service page</comment>
        <translation>型号</translation>
    </message>
    <message>
        <source>Zoom</source>
        <comment>service page</comment>
        <translation>变倍</translation>
    </message>
    <message>
        <source>Mode</source>
        <comment>service page</comment>
        <translation>模式</translation>
    </message>
    <message>
        <source>Net Setting</source>
        <translation>网络设置</translation>
    </message>
    <message>
        <source>Subnet Mask</source>
        <translation>子网掩码</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>自动设置</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>手动设置</translation>
    </message>
    <message>
        <source>Controller IP</source>
        <translation>控制器IP地址</translation>
    </message>
    <message>
        <source>Remote IP</source>
        <translation>远端IP地址</translation>
    </message>
    <message>
        <source>Gateway IP</source>
        <translation>默认网关</translation>
    </message>
    <message>
        <source>Stream</source>
        <translation>视频流</translation>
    </message>
    <message>
        <source>Camera IP</source>
        <translation>相机IP地址</translation>
    </message>
    <message>
        <source>Stream1</source>
        <translation>主码流</translation>
    </message>
    <message>
        <source>Stream2</source>
        <translation>辅码流</translation>
    </message>
    <message>
        <source>Stream3</source>
        <translation>第三路流</translation>
    </message>
    <message>
        <source>Stream4</source>
        <translation>第四路流</translation>
    </message>
    <message>
        <source>S.BUS Setting</source>
        <translation>S.BUS 设置</translation>
    </message>
    <message>
        <source>Vehicle Data</source>
        <translation>载机数据</translation>
    </message>
    <message>
        <source>Roll</source>
        <translation>滚转</translation>
    </message>
    <message>
        <source>Pitch</source>
        <translation>俯仰</translation>
    </message>
    <message>
        <source>Yaw</source>
        <translation>偏航</translation>
    </message>
    <message>
        <source>GNSS</source>
        <translation>GNSS</translation>
    </message>
    <message>
        <source>Acc_U</source>
        <translation>Acc_U</translation>
    </message>
    <message>
        <source>Acc_E</source>
        <translation>Acc_E</translation>
    </message>
    <message>
        <source>Acc_N</source>
        <translation>Acc_N</translation>
    </message>
    <message>
        <source>Gimbal Data</source>
        <translation>吊舱数据</translation>
    </message>
    <message>
        <source>Rev</source>
        <translation>反向</translation>
    </message>
    <message>
        <source>Follow</source>
        <translation>跟随</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>锁定</translation>
    </message>
    <message>
        <source>Mavlink</source>
        <translation>Mavlink</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>俯拍</translation>
    </message>
    <message>
        <source>Gaze</source>
        <translation>凝视</translation>
    </message>
    <message>
        <source>None</source>
        <translation>空</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>回中</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>跟踪</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>变倍</translation>
    </message>
    <message>
        <source>Wide</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Tele</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>Pic&amp;Rec</source>
        <translation>拍照录像</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>录像</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>拍照</translation>
    </message>
    <message>
        <source>VideoSwitch</source>
        <translation>画面切换</translation>
    </message>
    <message>
        <source>Palette</source>
        <translation>调色</translation>
    </message>
    <message>
        <source>Pic in Pic</source>
        <translation>画中画</translation>
    </message>
    <message>
        <source>IRCUT</source>
        <translation>夜视</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关</translation>
    </message>
    <message>
        <source>On</source>
        <translation>开</translation>
    </message>
    <message>
        <source>Lamp</source>
        <translation>补光</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>测距</translation>
    </message>
    <message>
        <source>Gyro Calib</source>
        <translation>陀螺仪校准</translation>
    </message>
    <message>
        <source>Reset Param</source>
        <translation>恢复默认</translation>
    </message>
    <message>
        <source>Controller Firmware</source>
        <translation>控制器版本</translation>
    </message>
    <message>
        <source>Gimbal Firmware</source>
        <translation>吊舱版本</translation>
    </message>
    <message>
        <source>Gimbal Model</source>
        <translation>吊舱型号</translation>
    </message>
    <message>
        <source>Capture file %1 could not be opened: %2</source>
        <translation>无法打开抓包文件%1：%2</translation>
    </message>
    <message>
        <source>Capture file %1 could not be written: %2</source>
        <translation>无法写入抓包文件%1：%2</translation>
    </message>
    <message>
        <source>The journal cannot be written (%1); nothing was written to the controller</source>
        <translation>无法写入写入记录（%1），参数未写入控制器</translation>
    </message>
    <message>
        <source>The journal could not record an outcome: %1</source>
        <translation>无法在写入记录中记下结果：%1</translation>
    </message>
    <message>
        <source>No controller is shown</source>
        <translation>没有显示任何控制器</translation>
    </message>
    <message>
        <source>Entry %1 was taken from model %2; this controller is model %3; nothing written</source>
        <translation>记录 %1 取自型号 %2，当前控制器为型号 %3，未写入</translation>
    </message>
    <message>
        <source>Entry %1 holds no readable parameters; nothing written</source>
        <translation>记录 %1 没有可读的参数，未写入</translation>
    </message>
    <message>
        <source>Restoring the values before entry %1</source>
        <translation>正在恢复记录 %1 之前的参数</translation>
    </message>
    <message>
        <source>The controller may become unreachable</source>
        <translation>可能无法再连接控制器</translation>
    </message>
    <message>
        <source>The new address %1 is outside the local network %2: the console could no longer reach the controller. Write it anyway?</source>
        <translation>新地址 %1 不在本机网络 %2 中，写入后本机将无法再连接该控制器。仍要写入吗？</translation>
    </message>
    <message>
        <source>DHCP is switched on: the controller&apos;s new address is unknown (local network %1) and the console may no longer reach it. Write it anyway?</source>
        <translation>将开启DHCP，控制器的新地址未知（本机网络 %1），写入后可能无法再连接。仍要写入吗？</translation>
    </message>
    <message>
        <source>The new address %1 is the network address of its subnet %2: the controller could not be reached on it. Write it anyway?</source>
        <translation>新地址 %1 是其子网 %2 的网络地址，控制器无法在该地址上通信。仍要写入吗？</translation>
    </message>
    <message>
        <source>The new address %1 is the broadcast address of its subnet %2: the controller could not be reached on it. Write it anyway?</source>
        <translation>新地址 %1 是其子网 %2 的广播地址，控制器无法在该地址上通信。仍要写入吗？</translation>
    </message>
    <message>
        <source>The new address %1 is this computer&apos;s own: the two would clash. Write it anyway?</source>
        <translation>新地址 %1 与本机地址相同，二者将发生冲突。仍要写入吗？</translation>
    </message>
    <message>
        <source>The gateway %1 is outside the controller&apos;s new network %2: the controller could not send through it. Write it anyway?</source>
        <translation>网关 %1 不在控制器的新网络 %2 中，控制器将无法经由它通信。仍要写入吗？</translation>
    </message>
    <message>
        <source>The gateway %1 is the controller&apos;s own new address: the controller could not send through it. Write it anyway?</source>
        <translation>网关 %1 是控制器自己的新地址，控制器将无法经由它通信。仍要写入吗？</translation>
    </message>
    <message>
        <source>The network settings were not written</source>
        <translation>网络设置未写入</translation>
    </message>
    <message>
        <source>No parameters read from a controller to save</source>
        <translation>尚未读取控制器参数，无法保存</translation>
    </message>
    <message>
        <source>Parameters saved to %1</source>
        <translation>参数已保存到 %1</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>Storing the parameters of %1: the controller&apos;s memory holds them already</source>
        <translation>正在存储 %1 的参数：控制器内存中已有这些参数</translation>
    </message>
    <message>
        <source>Writing the parameters of %1 (%2 fields differ)</source>
        <translation>正在写入 %1 的参数（%2 项不同）</translation>
    </message>
    <message>
        <source>The file was saved from model %1 (%2); this controller is model %3. Write it anyway?</source>
        <translation>该文件保存自型号 %1（%2），当前控制器为型号 %3。仍要写入吗？</translation>
    </message>
    <message>
        <source>The controller asked about is no longer the one shown; the file was not written</source>
        <translation>提问所针对的控制器已不是当前控制器，文件未写入</translation>
    </message>
    <message>
        <source>Parameter file of another model</source>
        <translation>其他型号的参数文件</translation>
    </message>
    <message>
        <source>Zoom</source>
        <comment>service page, the zoom slider</comment>
        <translation>变倍：</translation>
    </message>
    <message>
        <source>Controller</source>
        <comment>service page</comment>
        <translation>控制器</translation>
    </message>
    <message>
        <source>Service1</source>
        <comment>service page</comment>
        <translation>服务1</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>service page</comment>
        <translation>状态</translation>
    </message>
    <message>
        <source>Upload</source>
        <comment>service page</comment>
        <translation>上传</translation>
    </message>
    <message>
        <source>Download</source>
        <comment>service page</comment>
        <translation>下载</translation>
    </message>
    <message>
        <source>Page</source>
        <comment>service page</comment>
        <translation>页面</translation>
    </message>
    <message>
        <source>Default</source>
        <comment>service page</comment>
        <translation>默认</translation>
    </message>
    <message>
        <source>Parameter files (*.ini)</source>
        <translation>参数文件 (*.ini)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
    <message>
        <source>The defaults bring the factory&apos;s network settings, which the console does not know: it may no longer reach the controller. Restore them anyway?</source>
        <translation>恢复默认将带来出厂网络设置，控制台并不知道这些设置：之后可能无法再连接控制器。仍要恢复吗？</translation>
    </message>
    <message>
        <source>The controller asked about is no longer the one shown; nothing was written</source>
        <translation>所询问的控制器已不是当前显示的控制器；未写入任何内容</translation>
    </message>
    <message>
        <source>The network settings the controller has stored are not known for sure (%1); nothing written</source>
        <translation>无法确定控制器已保存的网络设置（%1）；未写入任何内容</translation>
    </message>
    <message>
        <source>Entry %1 was written to %2, not to the controller shown (%3); nothing written</source>
        <translation>记录%1写入的是%2，而不是当前显示的控制器（%3）；未写入任何内容</translation>
    </message>
    <message>
        <source>Restore earlier values</source>
        <translation>恢复之前的值</translation>
    </message>
    <message>
        <source>Write the values before entry %1 back into %2? (now → then)
%3</source>
        <translation>将记录%1之前的值写回%2吗？（当前 → 之前）
%3</translation>
    </message>
    <message>
        <source>%2 holds the values before entry %1 already. Store them again?</source>
        <translation>%2已保存记录%1之前的值。要再次保存吗？</translation>
    </message>
    <message>
        <source>Restore the defaults</source>
        <translation>恢复默认参数</translation>
    </message>
    <message>
        <source>The controller on %1 replaces every parameter with its defaults and stores them; the journal lists what changed. Restore the defaults?</source>
        <translation>%1 上的控制器将把每个参数恢复为默认值并保存；日志会列出改变了什么。恢复默认参数吗？</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>预览</translation>
    </message>
    <message>
        <source>no controller</source>
        <translation>无控制器</translation>
    </message>
</context>
<context>
    <name>MonitorControl</name>
    <message>
        <source>Monitor</source>
        <translation>监视</translation>
    </message>
    <message>
        <source>Recording file %1 could not be opened: %2</source>
        <translation>无法打开记录文件%1：%2</translation>
    </message>
    <message>
        <source>Recording file %1 could not be written: %2</source>
        <translation>无法写入记录文件%1：%2</translation>
    </message>
</context>
<context>
    <name>MonitorWindow</name>
    <message>
        <source>Attitude</source>
        <translation>姿态</translation>
    </message>
    <message>
        <source>Angle (°)</source>
        <translation>角度 (°)</translation>
    </message>
    <message>
        <source>Gimbal roll</source>
        <translation>吊舱滚转</translation>
    </message>
    <message>
        <source>Gimbal pitch</source>
        <translation>吊舱俯仰</translation>
    </message>
    <message>
        <source>Gimbal yaw</source>
        <translation>吊舱偏航</translation>
    </message>
    <message>
        <source>Carrier roll</source>
        <translation>载机滚转</translation>
    </message>
    <message>
        <source>Carrier pitch</source>
        <translation>载机俯仰</translation>
    </message>
    <message>
        <source>Carrier yaw</source>
        <translation>载机偏航</translation>
    </message>
    <message>
        <source>Accelerations</source>
        <translation>加速度</translation>
    </message>
    <message>
        <source>Acceleration</source>
        <translation>加速度</translation>
    </message>
    <message>
        <source>Acc_N</source>
        <translation>Acc_N</translation>
    </message>
    <message>
        <source>Acc_E</source>
        <translation>Acc_E</translation>
    </message>
    <message>
        <source>Acc_U</source>
        <translation>Acc_U</translation>
    </message>
    <message>
        <source>S.BUS channels</source>
        <translation>S.BUS 通道</translation>
    </message>
    <message>
        <source>Channel value</source>
        <translation>通道值</translation>
    </message>
    <message>
        <source>Distance and target altitude</source>
        <translation>测距与目标高度</translation>
    </message>
    <message>
        <source>Metres (m)</source>
        <translation>米 (m)</translation>
    </message>
    <message>
        <source>Measured distance</source>
        <translation>测量距离</translation>
    </message>
    <message>
        <source>Target altitude</source>
        <translation>目标高度</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>监视</translation>
    </message>
    <message>
        <source>Time (s)</source>
        <translation>时间 (s)</translation>
    </message>
    <message>
        <source>Span</source>
        <translation>时间跨度</translation>
    </message>
    <message>
        <source>10 s</source>
        <translation>10 秒</translation>
    </message>
    <message>
        <source>60 s</source>
        <translation>60 秒</translation>
    </message>
    <message>
        <source>5 min</source>
        <translation>5 分钟</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Save image</source>
        <translation>保存图片</translation>
    </message>
    <message>
        <source>Could not save the image: %1</source>
        <translation>无法保存图片: %1</translation>
    </message>
    <message>
        <source>Record…</source>
        <translation>记录…</translation>
    </message>
    <message>
        <source>Record telemetry</source>
        <translation>记录遥测数据</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>停止记录</translation>
    </message>
    <message>
        <source>S.BUS now</source>
        <translation>S.BUS 当前值</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Link health</source>
        <translation>链路状态</translation>
    </message>
    <message>
        <source>Frames received</source>
        <translation>接收帧率</translation>
    </message>
    <message>
        <source>Requests retransmitted</source>
        <translation>需重发的请求</translation>
    </message>
    <message>
        <source>Dropped for checksum</source>
        <translation>校验错误丢帧</translation>
    </message>
    <message>
        <source>Dropped for length</source>
        <translation>长度错误丢帧</translation>
    </message>
    <message>
        <source>Round trip, median / worst (last 20)</source>
        <translation>往返时间 中位/最长 (最近 20 次)</translation>
    </message>
    <message>
        <source>Since last heard</source>
        <translation>距上次收到</translation>
    </message>
    <message>
        <source>Stillness (10 s): too few samples</source>
        <translation>静稳度 (10 秒): 数据不足</translation>
    </message>
    <message>
        <source>Stillness (10 s): gimbal %1° RMS, carrier %2° RMS, ratio %3</source>
        <translation>静稳度 (10 秒): 吊舱 %1° RMS, 载机 %2° RMS, 比值 %3</translation>
    </message>
    <message>
        <source>— (carrier still)</source>
        <translation>— (载机静止)</translation>
    </message>
</context>
<context>
    <name>ParamFile</name>
    <message>
        <source>not a parameter file</source>
        <translation>不是参数文件</translation>
    </message>
    <message>
        <source>not UTF-8 text</source>
        <translation>不是UTF-8文本</translation>
    </message>
    <message>
        <source>file format version %1 is newer than this console reads</source>
        <translation>文件格式版本%1高于本程序能读取的版本</translation>
    </message>
    <message>
        <source>line not understood: %1</source>
        <translation>无法识别的行：%1</translation>
    </message>
    <message>
        <source>unknown key</source>
        <translation>未知的键</translation>
    </message>
    <message>
        <source>unknown section</source>
        <translation>未知的节</translation>
    </message>
    <message>
        <source>key given twice</source>
        <translation>该键出现了两次</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>缺少该项</translation>
    </message>
    <message>
        <source>value out of range or malformed: %1</source>
        <translation>数值超出范围或格式错误：%1</translation>
    </message>
    <message>
        <source>malformed address: %1</source>
        <translation>地址格式错误：%1</translation>
    </message>
    <message>
        <source>malformed subnet mask: %1</source>
        <translation>子网掩码格式错误：%1</translation>
    </message>
    <message>
        <source>stream text of %1 bytes, longer than 384</source>
        <translation>码流地址共%1字节，超过384字节</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>larger than the limit of %1</source>
        <translation>文件大小超过%1的上限</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>无法读取：%1</translation>
    </message>
    <message>
        <source>stream line holds characters the controller cannot store</source>
        <translation>码流地址含有控制器无法保存的字符</translation>
    </message>
    <message>
        <source>, line %1</source>
        <translation>，第%1行</translation>
    </message>
    <message>
        <source>, %1</source>
        <translation>，%1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
</context>
<context>
    <name>ParamTable</name>
    <message>
        <source>GPS mounting</source>
        <translation>GPS 安装方向</translation>
    </message>
    <message>
        <source>GPS dist_x(mm)</source>
        <translation>GPS dist_x(mm)</translation>
    </message>
    <message>
        <source>GPS dist_y(mm)</source>
        <translation>GPS dist_y(mm)</translation>
    </message>
    <message>
        <source>GPS dist_z(mm)</source>
        <translation>GPS dist_z(mm)</translation>
    </message>
    <message>
        <source>IMU mounting</source>
        <translation>IMU 安装方向</translation>
    </message>
    <message>
        <source>IMU dist_x(mm)</source>
        <translation>IMU dist_x(mm)</translation>
    </message>
    <message>
        <source>IMU dist_y(mm)</source>
        <translation>IMU dist_y(mm)</translation>
    </message>
    <message>
        <source>IMU dist_z(mm)</source>
        <translation>IMU dist_z(mm)</translation>
    </message>
    <message>
        <source>S.BUS Setting %1</source>
        <translation>S.BUS 设置 %1</translation>
    </message>
    <message>
        <source>S.BUS Setting %1 Rev</source>
        <translation>S.BUS 设置 %1 反向</translation>
    </message>
    <message>
        <source>S.BUS Setting Rev</source>
        <translation>S.BUS 设置 反向</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>Controller IP</source>
        <translation>控制器IP地址</translation>
    </message>
    <message>
        <source>Subnet Mask</source>
        <translation>子网掩码</translation>
    </message>
    <message>
        <source>Gateway IP</source>
        <translation>默认网关</translation>
    </message>
    <message>
        <source>Service 1 type</source>
        <translation>服务1类型</translation>
    </message>
    <message>
        <source>Service 1 source port</source>
        <translation>服务1源端口</translation>
    </message>
    <message>
        <source>Service 1 destination IP</source>
        <translation>服务1目的IP</translation>
    </message>
    <message>
        <source>Service 1 destination port</source>
        <translation>服务1目的端口</translation>
    </message>
    <message>
        <source>Service 2 type</source>
        <translation>服务2类型</translation>
    </message>
    <message>
        <source>Service 2 source port</source>
        <translation>服务2源端口</translation>
    </message>
    <message>
        <source>Service 2 destination IP</source>
        <translation>服务2目的IP</translation>
    </message>
    <message>
        <source>Service 2 destination port</source>
        <translation>服务2目的端口</translation>
    </message>
    <message>
        <source>Camera IP</source>
        <translation>相机IP地址</translation>
    </message>
    <message>
        <source>Stream</source>
        <translation>视频流</translation>
    </message>
    <message>
        <source>Stream1</source>
        <translation>主码流</translation>
    </message>
    <message>
        <source>Stream2</source>
        <translation>辅码流</translation>
    </message>
    <message>
        <source>Stream3</source>
        <translation>第三路流</translation>
    </message>
    <message>
        <source>Stream4</source>
        <translation>第四路流</translation>
    </message>
    <message>
        <source>Stream %1</source>
        <translation>视频流 %1</translation>
    </message>
</context>
<context>
    <name>ParameterEditor</name>
    <message>
        <source>Stream address</source>
        <translation>码流地址</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>%1 is incomplete, parameters not uploaded yet</source>
        <translation>%1 不完整，参数暂不上传</translation>
    </message>
    <message>
        <source>%1 is out of range (%2 to %3), parameters not uploaded yet</source>
        <translation>%1 超出范围（%2 至 %3），参数暂不上传</translation>
    </message>
    <message>
        <source>%1 is no subnet mask, parameters not uploaded yet</source>
        <translation>%1 不是子网掩码，参数暂不上传</translation>
    </message>
    <message>
        <source>%1 holds characters the controller cannot store, parameters not uploaded yet</source>
        <translation>%1 含有控制器无法保存的字符，参数暂不上传</translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>Not an address of a stream: %1</source>
        <translation>不是视频流地址：%1</translation>
    </message>
    <message>
        <source>Connection refused; trying again</source>
        <translation>连接被拒绝，正在重试</translation>
    </message>
    <message>
        <source>The server has no stream at this address; trying again</source>
        <translation>服务器在此地址没有视频流，正在重试</translation>
    </message>
    <message>
        <source>No answer from the stream&apos;s server%1; trying again</source>
        <translation>视频流服务器无应答%1，正在重试</translation>
    </message>
    <message>
        <source>The stream carries no video that can be shown%1</source>
        <translation>该流不含可显示的视频%1</translation>
    </message>
    <message>
        <source>The stream stopped%1; reconnecting</source>
        <translation>视频流已中断%1，正在重新连接</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>正在连接…</translation>
    </message>
    <message>
        <source>%1×%2 %3, %4 frames/s, %5 Mbit/s</source>
        <translation>%1×%2 %3，%4 帧/秒，%5 Mbit/s</translation>
    </message>
    <message>
        <source>, delay %1 ms</source>
        <translation>，延迟 %1 毫秒</translation>
    </message>
    <message>
        <source>Save snapshot</source>
        <translation>保存截图</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG 图像 (*.png)</translation>
    </message>
    <message>
        <source>no picture to save yet</source>
        <translation>尚无可保存的画面</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>无法写入 %1</translation>
    </message>
    <message>
        <source>saved %1</source>
        <translation>已保存 %1</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%2 的%1</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>How the stream comes: RTSP over TCP or over UDP</source>
        <translation>视频流的传输方式：RTSP 经 TCP 或 UDP</translation>
    </message>
</context>
<context>
    <name>ServiceWindow</name>
    <message>
        <source>%1 – Service</source>
        <extracomment>The service window&apos;s title; %1 the main window&apos;s.</extracomment>
        <translation>%1 – 服务</translation>
    </message>
</context>
<context>
    <name>WindowTexts</name>
    <message>
        <source>Command %1 has sended</source>
        <translation>命令 %1 已发送</translation>
    </message>
    <message>
        <source>Command %1 is processing</source>
        <translation>命令 %1 正在进行处理</translation>
    </message>
    <message>
        <source>Command %1 success</source>
        <translation>命令 %1 成功</translation>
    </message>
    <message>
        <source>Command %1 fail</source>
        <translation>命令 %1 失败</translation>
    </message>
    <message>
        <source>Command %1 unknow ack_code %2</source>
        <translation>命令 %1 unknow ack_code %2</translation>
    </message>
    <message>
        <source>ack %1</source>
        <translation>ack %1</translation>
    </message>
    <message>
        <source>Upload parameter success</source>
        <translation>上传参数成功</translation>
    </message>
    <message>
        <source>Download parameter success</source>
        <translation>下载参数成功</translation>
    </message>
    <message>
        <source>Chip Reset command sending</source>
        <translation>芯片复位发送</translation>
    </message>
    <message>
        <source>Controller refused to store the parameters</source>
        <translation>控制器拒绝保存参数</translation>
    </message>
    <message>
        <source>Parameters stored and verified</source>
        <translation>参数已保存并校验</translation>
    </message>
    <message>
        <source>Controller did not store: %1</source>
        <translation>控制器未保存：%1</translation>
    </message>
    <message>
        <source>Stream text too long, cut to 384 bytes</source>
        <translation>码流地址过长，已截断为384字节</translation>
    </message>
    <message>
        <source>Changed by another console since they were read, written with your values: %1</source>
        <translation>读取后已被另一控制台修改，已按您的值写入：%1</translation>
    </message>
    <message>
        <source>Connection is losted</source>
        <translation>连接断开</translation>
    </message>
    <message>
        <source>Parameter edits not uploaded yet were dropped</source>
        <translation>未上传的参数修改已丢弃</translation>
    </message>
    <message>
        <source>Controller %1 holds uploaded parameters that are not stored</source>
        <translation>控制器%1保存有已上传但未保存的参数</translation>
    </message>
    <message>
        <source>The stream text has %1 lines, only %2 fit from this editor on; not taken</source>
        <translation>粘贴的码流地址有%1行，从此编辑框起只能放下%2行，未采用</translation>
    </message>
    <message>
        <source>This controller&apos;s parameters are not read yet</source>
        <translation>尚未读取该控制器的参数</translation>
    </message>
</context>
<context>
    <name>WriteService</name>
    <message>
        <source>the journal cannot tell how the last write to it ended: %1</source>
        <translation>日志无法说明对它的上一次写入如何结束：%1</translation>
    </message>
    <message>
        <source>the last write to it (journal entry %1) ended &quot;%2&quot;, so its memory may hold an address it never stored</source>
        <translation>对它的上一次写入（日志记录%1）结果为“%2”，其内存中可能有从未保存过的地址</translation>
    </message>
    <message>
        <source>it uses the address %1 while its memory holds %2, which it may never have stored</source>
        <translation>它正在使用地址%1，而内存中为%2，该地址可能从未保存过</translation>
    </message>
</context>
</TS>
