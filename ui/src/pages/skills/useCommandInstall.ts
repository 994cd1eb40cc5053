// Installing a skill by a command line: the dialog's text, the check for the
// skills tool and its install, and the install itself.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { normaliseInstallCommand, skillsService } from "./skills-service";
import type { ClawhubState } from "./SkillPanels";

export function useCommandInstall(install: (name: string) => Promise<void>, refreshSkills: () => Promise<unknown>) {
  const { t } = useTranslation();
  const [commandOpen, setCommandOpen] = useState(false);
  const [command, setCommand] = useState("");
  const [commandRunning, setCommandRunning] = useState(false);
  const [clawhub, setClawhub] = useState<ClawhubState>("unchecked");
  const [checking, setChecking] = useState(false);
  const [installingClawhub, setInstallingClawhub] = useState(false);

  const checkClawhub = async () => {
    setChecking(true);
    setClawhub((await skillsService.clawhubInstalled()) ? "installed" : "missing");
    setChecking(false);
  };

  const installClawhub = async () => {
    setInstallingClawhub(true);
    try {
      console.log("ClawHub installation result:", await skillsService.installClawhub());
      setClawhub("installed");
      await checkClawhub();
    } catch (e) {
      console.error("Failed to install ClawHub:", e);
      setClawhub("missing");
    } finally {
      setInstallingClawhub(false);
    }
  };

  const openCommand = () => {
    setCommandOpen(true);
    if (clawhub === "unchecked") void checkClawhub();
  };

  const runCommand = async () => {
    const d = "settings.skills.command_install_dialog.";
    if (!command.trim()) {
      window.alert(t(`${d}enter_command`, { defaultValue: "请输入安装命令" }));
      return;
    }
    if (clawhub === "missing") {
      window.alert(t(`${d}install_clawhub_first`, { defaultValue: "ClawHub 未安装，请先安装 ClawHub" }));
      return;
    }
    const name = normaliseInstallCommand(command);
    console.log("Installing skill:", name);
    setCommandRunning(true);
    try {
      await install(name);
      setCommandOpen(false);
      setCommand("");
      await refreshSkills();
    } catch (e) {
      console.log("Failed to install skill:", e);
    } finally {
      setCommandRunning(false);
    }
  };

  const closeCommand = () => {
    setCommandOpen(false);
    setCommand("");
  };

  return { commandOpen, command, setCommand, commandRunning, clawhub, checking, installingClawhub, checkClawhub, installClawhub, openCommand, closeCommand, runCommand };
}
