/*
 * Holds the two-language texts of the window's widgets as tables and works out what a row should
 * say. Each row names a widget and the property to write, and carries its Chinese and English
 * texts. Code that applies a language walks a table and calls texts() on each row with the
 * language and the link state; nothing here touches a widget. Most rows come from the two small
 * helpers, while the three with special behaviour are spelled out in languageTable(). Both tables
 * are constant once built.
 */
#include "languagetexts.h"

#include "windowlog.h"

namespace {

// Chinese comes first, then English. Both are plain strings of the same type, so swapping them
// still builds and shows up only on screen.
LanguageRow text(const char *objectName, const char *chinese, const char *english)
{
    // The alternative stays empty because texts() never reads it for a Plain row.
    return {objectName, "text", {chinese, english}, {}, LanguageRow::Plain};
}

// For group boxes, whose caption is the property "title"; a group box has no "text" to write.
LanguageRow title(const char *objectName, const char *chinese, const char *english)
{
    return {objectName, "title", {chinese, english}, {}, LanguageRow::Plain};
}

} // namespace

// Returns one string for each kind except ComboItems, which gives two. The link state matters only
// to DebugSwitchText; the other kinds ignore it.
QStringList LanguageRow::texts(bool english, bool linkOpen) const
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a Kind is added.
    switch (kind) {
    case DebugSwitchText:
        // The button names what its next click does: with the link open and English chosen it
        // reads "Close Debug", with the link closed "Open Debug".
        return {(linkOpen ? alternative : text).pick(english)};
    case ComboItems:
        // The order is the order of the items: "Auto" comes first and "Manual" second, in both
        // languages. Swapping them would change the index each one has in the combo box.
        return {text.pick(english), alternative.pick(english)};
    // The language button needs no handling of its own, because its row already holds the two
    // names crossed over: choosing English picks "语言".
    case Plain:
    case OtherLanguageName:
        break;
    }
    return {text.pick(english)};
}

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference. Widgets are named by plain strings, so renaming one in the form does not break the
// build here; its row has to be changed by hand. Widgets that share a caption, such as the three
// labels reading "None", still need a row each, as a row stands for a single widget.
const QVector<LanguageRow> &languageTable()
{
    static const QVector<LanguageRow> rows = {
        {"pushButton_Language", "text", {"Language", "语言"}, {}, LanguageRow::OtherLanguageName},
        {"pushButton_DebugSwitch", "text", {"打开调试", "Open Debug"}, {"关闭调试", "Close Debug"},
         LanguageRow::DebugSwitchText},
        text("label_67", "控制器版本", "Controller Firmware"),
        text("label_70", "吊舱型号", "Gimbal Model"),
        text("label_68", "吊舱版本", "Gimbal Firmware"),
        title("groupBox_Param_18", "网络设置", "Net Setting"),
        text("label_111", "控制器IP地址", "Controller IP"),
        text("label_172", "子网掩码", "Subnet Mask"),
        text("label_165", "默认网关", "Gateway IP"),
        text("label_164", "远端IP地址", "Remote IP"),
        text("label_113", "相机IP地址", "Camera IP"),
        text("label_114", "视频流", "Stream"),
        text("label_200", "主码流", "Stream1"),
        text("label_201", "辅码流", "Stream2"),
        text("label_202", "第三路流", "Stream3"),
        text("label_203", "第四路流", "Stream4"),
        {"comboBox_StreamType", "items", {"自动设置", "Auto"}, {"手动设置", "Manual"}, LanguageRow::ComboItems},
        title("groupBox_Param_12", "吊舱数据", "Gimbal Data"),
        text("label_116", "滚转", "Roll"),
        text("label_121", "俯仰", "Pitch"),
        text("label_122", "偏航", "Yaw"),
        title("groupBox_Param_16", "载机数据", "Vehicle Data"),
        text("label_163", "GNSS", "GNSS"),
        text("label_158", "滚转", "Roll"),
        text("label_159", "俯仰", "Pitch"),
        text("label_162", "偏航", "Yaw"),
        text("label_206", "Acc_N", "Acc_N"),
        text("label_205", "Acc_E", "Acc_E"),
        text("label_204", "Acc_U", "Acc_U"),
        title("groupBox_Param_13", "S.BUS 设置", "S.BUS Setting"),
        text("label_185", "反向", "Rev"),
        text("label_128", "模式", "Mode"),
        text("label_130", "俯仰", "Pitch"),
        text("label_131", "偏航", "Yaw"),
        text("label_132", "跟踪", "Track"),
        text("label_133", "变倍", "Zoom"),
        text("label_135", "拍照录像", "Pic&Rec"),
        text("label_136", "画面切换", "VideoSwitch"),
        text("label_137", "补光", "Lamp"),
        text("label_189", "夜视", "IRCUT"),
        text("label_197", "测距", "Range"),
        text("label_144", "锁定", "Lock"),
        text("label_142", "跟随", "Follow"),
        text("label_143", "Mavlink", "Mavlink"),
        text("label_191", "俯拍", "Down"),
        text("label_198", "锁定", "Lock"),
        text("label_199", "凝视", "Gaze"),
        text("label_196", "空", "None"),
        text("label_193", "回中", "Reset"),
        text("label_145", "退出", "Exit"),
        text("label_147", "跟踪", "Track"),
        text("label_148", "缩小", "Wide"),
        text("label_149", "停止", "Stop"),
        text("label_150", "放大", "Tele"),
        text("label_155", "录像", "Video"),
        text("label_192", "空", "None"),
        text("label_156", "拍照", "Photo"),
        text("label_160", "调色", "Palette"),
        text("label_207", "空", "None"),
        text("label_161", "画中画", "Pic in Pic"),
        text("label_187", "关", "Off"),
        text("label_188", "开", "On"),
        text("label_141", "关", "Off"),
        text("label_140", "开", "On"),
        text("label_195", "关", "Off"),
        text("label_194", "开", "On"),
        text("pushButton_ResetParam", "恢复默认", "Reset Param"),
        text("pushButton_CalibrationGyro", "陀螺仪校准", "Gyro Calib"),
    };
    return rows;
}

void logEnglishSelected(bool english)
{
    // The flag is written as a digit, giving "english_selected=1" for English and
    // "english_selected=0" for Chinese. noquote() keeps the quotation marks off that QDebug puts
    // around a QString.
    qCDebug(lcWindow).noquote() << mwTr("english_selected=%1").arg(english ? 1 : 0);
}

// Every row here is Plain, so the link state passed to texts() makes no difference to these. No
// object name appears in both tables, so applying one never overwrites what the other wrote,
// whichever comes first. A widget added to either should keep it that way.
const QVector<LanguageRow> &serviceWindowTable()
{
    // The command buttons keep the form's texts in both languages.
    static const QVector<LanguageRow> rows = {
        text("label_134", "比例变倍", "Prop. zoom"),
        text("label_175", "服务2", "Service2"),
        text("label_176", "端口S", "Src"),
        text("label_177", "端口S", "Src"),
        title("groupBox_Param_17", "摇杆测试", "Joystick test"),
        text("label_182", "俯仰：", "Pitch"),
        text("label_183", "偏航：", "Yaw"),
        title("groupBox_Param_11", "命令控制", "Commands"),
        text("label_184", "缩小", "Out"),
        text("label_181", "放大", "In"),
        text("label_SoftName", "串口版调试软件", "Serial debug console"),
        text("pushButton_SaveParam", "烧写", "Store"),
        text("pushButton_ControlRun", "测试运行", "Test run"),
        text("pushButton_ControlStop", "测试停止", "Test stop"),
        title("groupBox_Param_3", "控制操作", "Control"),
        text("pushButton_ChipReset", "芯片复位", "Chip reset"),
        text("pushButton_CalibSystem", "校准IMU", "Calibrate IMU"),
        text("pushButton_CalibMag", "校准磁场", "Calibrate mag."),
        title("groupBox_Param_14", "安装设置", "Mounting"),
        text("label_138", "安装方向", "Orientation"),
        title("groupBox_Param_8", "目标点", "Target"),
        text("label_117", "经度", "Lon"),
        text("label_118", "纬度", "Lat"),
        text("label_119", "高度", "Alt"),
        text("label_120", "测距", "Dist"),
        text("pushButton_LoadParamFromFile", "加载", "Load"),
        text("pushButton_SaveParamToFile", "保存", "Save"),
        title("groupBox_Param_15", "测试", "Test"),
        text("label_75", "数据1", "Val1"),
        text("label_80", "数据2", "Val2"),
        text("label_77", "数据3", "Val3"),
        text("label_78", "数据4", "Val4"),
        text("label_88", "数据5", "Val5"),
        text("label_79", "数据6", "Val6"),
        text("label_89", "数据7", "Val7"),
        text("label_91", "数据8", "Val8"),
        text("label_90", "数据9", "Val9"),
        text("label_53", "型号", "Type"),
        text("label_178", "变倍：", "Zoom"),
        text("label_115", "模式", "Mode"),
        title("groupBox_Param_19", "变倍", "Zoom"),
    };
    // Like the other table, this one is created only when first asked for, so a run that never
    // calls this function never builds it.
    return rows;
}
