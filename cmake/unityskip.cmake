# Units that compile alone in a TB_UNITY build (paths from the top of the tree), for a reason
# scripts/unitygroups.py cannot see; each with that reason.
set(TB_UNITY_SKIP
)
