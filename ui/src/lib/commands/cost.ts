// Cost and budget.
import { command, type NoArgs } from "./core";

export interface ModelCostItem {
  model: string;
  provider: string;
  tokens: number;
  cost: number | null;
  /** Some of its tokens had no price, in openclaw.json or from the agent: they count 0. */
  unpriced: boolean;
}

export interface SessionCostItem {
  id: string;
  name: null;
  tokens: number;
  cost: number | null;
  timestamp: string;
}

/** Answer of `get_cost_summary`; a cost that is not a finite number arrives as null. */
export interface CostSummary {
  period: string;
  startDate: string;
  endDate: string;
  totalCost: number | null;
  totalTokens: number;
  sessionCount: number;
  averageCostPerSession: number | null;
  topModels: ModelCostItem[];
  topSessions: SessionCostItem[];
}

export interface CostAnalytics {
  trends: { daily: (number | null)[]; weekly: (number | null)[]; monthly: (number | null)[] };
  breakdown: {
    byModel: Record<string, number | null>;
    byProvider: Record<string, number | null>;
    bySession: Record<string, number | null>;
    byTimeOfDay: Record<string, number | null>;
  };
  predictions: { nextDay: number | null; nextWeek: number | null; nextMonth: number | null; confidence: number | null };
  /** Models of `byModel` with tokens that had no price. */
  unpricedModels?: string[];
}

export interface CostOptimization {
  id: string;
  type: string;
  title: string;
  description: string;
  estimatedSavings: number;
  estimatedSavingsPercent: number;
  difficulty: string;
  impact: string;
  implemented: boolean;
  autoApplicable: boolean;
}

export interface PreferredModels {
  primary: string;
  fallback: string;
  costThreshold: number;
}

export interface BudgetConfig {
  dailyLimit: number;
  weeklyLimit: number;
  monthlyLimit: number;
  warningThreshold: number;
  criticalThreshold: number;
  enableAlerts: boolean;
  autoOptimize: boolean;
  preferredModels: PreferredModels;
  /** In answers only: keys of budget.json that could not be read and hold their defaults. */
  ignored?: string[];
}

/** What the cost page reads of an alert; the back end's list is always empty. */
export interface BudgetAlert {
  id: string;
  type: string;
  title: string;
  message: string;
  threshold: number;
  currentUsage: number;
  period: string;
  createdAt: string;
  acknowledged: boolean;
  /** The spend and the limit it is measured against. */
  spend?: number;
  limit?: number;
}

/** What the cost page reads of a provider's prices (the priced models of openclaw.json). */
export interface ProviderCost {
  provider: string;
  models: Record<string, { inputCostPer1M: number; outputCostPer1M: number; contextWindow: number }>;
}

/** The back end's cost and budget commands. */
export const COST_COMMANDS = {
  get_cost_summary: command<
    { period: string; startDate?: string | null; endDate?: string | null; exportPath?: string; exportFormat?: "csv" | "json" },
    CostSummary & { exportedTo?: string }
  >(),
  get_cost_analytics: command<{ period: string; days: number }, CostAnalytics>(),
  get_cost_optimizations: command<NoArgs, CostOptimization[]>(),
  apply_cost_optimization: command<{ optimizationId: string }, { applied: boolean }>(),
  get_provider_costs: command<NoArgs, ProviderCost[]>(),
  get_budget_config: command<NoArgs, BudgetConfig>(),
  /** Names the former file where it could not be read and was kept beside the new one. */
  save_budget_config: command<{ config: BudgetConfig }, { backup: string } | null>(),
  get_budget_alerts: command<NoArgs, BudgetAlert[]>(),
  acknowledge_budget_alert: command<{ alertId: string }, null>(),
};
